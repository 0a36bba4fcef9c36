// The caller's bytes along the line at its rate: a UART programmed for 2400 bit/s (ten bits a
// byte, 240 bytes a second) takes a 64 kB paste that the line hands over at once no faster than
// that, in groups of up to 16, all of it in order; a short burst after a quiet line comes at
// once; the idle wait wakes when the next group is due; and a door that did not look for long
// gets no rush.
#include <gtest/gtest.h>

#include <string>

#include "pc/bus.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"
#include "pc/timer.h"
#include "pc/serial/uart16550.h"
#include "support/sim.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr int64_t kMicrosPerByte = 10 * 1'000'000 / 2400;   // 4166 us

class LineRateTest : public ::testing::Test {
protected:
    LineRateTest() : clock(sim::LocalTime(2026, 1, 1, 12, 0, 0)), line(clock) {
        pc::Backends backends;
        backends.clock = &clock;
        backends.line = &line;
        pc::BootMachine(backends);
        pc::InstallSerialHardware({});
        // 2400 bit/s, 8N1, FIFO on, DTR raised: the port takes the line's bytes.
        pc::PortOut(kCom1 + 3, 0x80);
        pc::PortOut(kCom1 + 0, 48);
        pc::PortOut(kCom1 + 1, 0);
        pc::PortOut(kCom1 + 3, 0x03);
        pc::PortOut(kCom1 + 2, 0x01);
        pc::PortOut(kCom1 + 4, 0x03);
    }
    ~LineRateTest() override { pc::ShutdownMachine(); }

    // What the receiver holds now, taken out of it.
    std::string Drain() {
        std::string got;
        while (pc::PortIn(kCom1 + 5) & 0x01) got.push_back(char(pc::PortIn(kCom1)));
        return got;
    }

    sim::SimClock clock;
    sim::ScriptedLine line;
};

TEST_F(LineRateTest, PasteComesAtTheLineRateWholeAndInOrder) {
    std::string paste;
    for (int i = 0; paste.size() < 65536; ++i) paste += "word" + std::to_string(i) + " ";
    line.AddInput(clock.Now(), paste);
    const pc::LocalMicros start = clock.Now();
    std::string got = Drain();
    EXPECT_EQ(got.size(), 16u);   // the first group at once
    EXPECT_EQ(line.InputPending(), 0u);   // the rest waits on the wire, not in the line
    while (got.size() < paste.size() && clock.Now() - start < sim::Seconds(600)) {
        // Wakes when the next group is due (or at once, when bytes were taken since the last
        // wait); were it to sleep its second, the paste would take over an hour.
        pc::IdleUntil(clock.Now() + sim::Seconds(1));
        const std::string group = Drain();
        ASSERT_LE(group.size(), 16u);
        got += group;
        // Never ahead of the line: 16 at once, then one byte per byte time.
        ASSERT_LE(int64_t(got.size()), 16 + (clock.Now() - start) / kMicrosPerByte);
    }
    EXPECT_TRUE(got == paste) << got.size() << " of " << paste.size();
    // At the line's rate, give or take the first group.
    EXPECT_GE(clock.Now() - start, int64_t(paste.size() - 16) * kMicrosPerByte);
    EXPECT_LE(clock.Now() - start, int64_t(paste.size()) * kMicrosPerByte);
}

TEST_F(LineRateTest, ShortBurstAfterAQuietLineComesAtOnce) {
    line.AddInput(clock.Now(), "hello");
    EXPECT_EQ(Drain(), "hello");
    clock.Advance(sim::Seconds(1));
    line.AddInput(clock.Now(), std::string(20, 'x'));
    EXPECT_EQ(Drain(), std::string(16, 'x'));
    EXPECT_EQ(Drain(), "");   // the other four are still on their way
    clock.Advance(4 * kMicrosPerByte);
    EXPECT_EQ(Drain(), "xxxx");
}

// A door that has not looked for a long time (its process held up) finds two groups at the
// most, not everything the line would have brought meanwhile: the rest is held back on the
// wire, so the driver's ring never gets a rush it cannot hold.
TEST_F(LineRateTest, DoorThatDidNotLookForLongGetsNoRush) {
    line.AddInput(clock.Now(), std::string(1000, 'y'));
    EXPECT_EQ(Drain().size(), 16u);
    clock.Advance(sim::Seconds(10));   // 2400 bytes' time
    std::string got;
    for (int look = 0; look < 10; ++look) got += Drain();
    EXPECT_GE(got.size(), 16u);
    EXPECT_LE(got.size(), 32u);
    clock.Advance(32 * kMicrosPerByte);
    EXPECT_FALSE(Drain().empty());   // then on at the rate
}

}  // namespace
