// The serial hook's passes: one that could change nothing is skipped, and anything that could
// make a difference (bytes on the line, time, a write to a device) brings the next one back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"
#include "pc/serial/uart16550.h"
#include "support/sim.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;

// A line whose input epoch the test moves by hand, counting how often it is read.
class CountedLine : public pc::Line {
public:
    size_t Read(uint8_t* buffer, size_t capacity) override {
        ++reads;
        size_t n = 0;
        while (n < capacity && !waiting.empty()) {
            buffer[n++] = uint8_t(waiting[0]);
            waiting.erase(0, 1);
        }
        return n;
    }
    void Write(const uint8_t*, size_t) override {}
    void Flush() override { ++flushes; }
    bool Carrier() override { return true; }
    uint64_t InputEpoch() const override { return epoch; }
    void Arrive(const std::string& bytes) {
        waiting += bytes;
        if (epoch != 0) ++epoch;
    }

    std::string waiting;
    uint64_t epoch = 1;
    int reads = 0;
    int flushes = 0;
};

int taken = 0;
void ReceiveInterrupt() {
    while (pc::PortIn(kCom1 + pc::uart::LSR) & pc::uart::LSR_DATA_READY) {
        pc::PortIn(kCom1);
        ++taken;
    }
    pc::PortOut(0x20, 0x20);
}

class SerialPassTest : public ::testing::Test {
protected:
    SerialPassTest() : clock(sim::LocalTime(2026, 12, 22, 14, 5, 0)) {}
    ~SerialPassTest() override { pc::ShutdownMachine(); }
    void Boot() {
        pc::Backends backends;
        backends.clock = &clock;
        backends.line = &line;
        pc::BootMachine(backends);
        pc::InstallSerialHardware({});
        // COM1 with DTR raised and no rate: it takes the caller's bytes as the line gives them.
        pc::PortOut(kCom1 + pc::uart::MCR, pc::uart::MCR_DTR);
        pc::ServicePoint();
    }
    bool DataReady() { return (pc::PortIn(kCom1 + pc::uart::LSR) & pc::uart::LSR_DATA_READY) != 0; }

    sim::SimClock clock;
    CountedLine line;
};

TEST_F(SerialPassTest, NothingChangedNoLineIsReadYetAByteThatArrivesIsTaken) {
    Boot();
    const int reads = line.reads;
    for (int i = 0; i < 1000; ++i) pc::ServicePoint();
    EXPECT_FALSE(DataReady());
    EXPECT_LE(line.reads, reads + 1);   // the line found empty is not read again at every pass

    line.Arrive("A");
    pc::ServicePoint();
    ASSERT_TRUE(DataReady());
    EXPECT_EQ(pc::PortIn(kCom1), 'A');
    EXPECT_FALSE(DataReady());
}

TEST_F(SerialPassTest, BytesBeyondTheFifoComeAsItIsRead) {
    Boot();
    line.Arrive(std::string(40, 'x') + "END");
    std::string got;
    for (int i = 0; i < 200 && got.size() < 43; ++i) {
        if (DataReady()) got.push_back(char(pc::PortIn(kCom1)));
    }
    EXPECT_EQ(got, std::string(40, 'x') + "END");
}

TEST_F(SerialPassTest, ALineWithoutAnEpochIsLookedAtEveryPass) {
    line.epoch = 0;
    Boot();
    const int reads = line.reads;
    for (int i = 0; i < 10; ++i) pc::ServicePoint();
    EXPECT_EQ(line.reads, reads + 10);
    line.Arrive("B");
    pc::ServicePoint();
    EXPECT_TRUE(DataReady());
}

TEST_F(SerialPassTest, InterruptsComingBackOnBringThePassBack) {
    Boot();
    taken = 0;
    pc::DosSetVector(0x0C, ReceiveInterrupt);   // IRQ 4
    pc::PortOut(0x21, 0xEF);
    pc::PortOut(kCom1 + pc::uart::IER, pc::uart::IER_RDI);
    pc::PortOut(kCom1 + pc::uart::MCR, pc::uart::MCR_DTR | pc::uart::MCR_OUT2);
    pc::DisableInterrupts();
    line.Arrive("C");
    for (int i = 0; i < 5; ++i) pc::ServicePoint();
    EXPECT_EQ(taken, 0);
    pc::EnableInterrupts();
    pc::ServicePoint();
    EXPECT_EQ(taken, 1);
}

TEST_F(SerialPassTest, TimeMovingBringsThePassBack) {
    Boot();
    // A byte sent is held for a while before the line is flushed; only time ends the hold.
    pc::PortOut(kCom1, 'z');
    const int flushes = line.flushes;
    for (int i = 0; i < 100; ++i) pc::ServicePoint();
    EXPECT_EQ(line.flushes, flushes);
    clock.Advance(sim::Millis(1));
    pc::ServicePoint();
    EXPECT_EQ(line.flushes, flushes + 1);
}

}  // namespace
