// InstallSerialHardware: which devices sit where, and what a PC without a line looks like.
#include <gtest/gtest.h>

#include "pc/bios/bios.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"
#include "pc/timer.h"
#include "pc/serial/uart16550.h"
#include "support/sim.h"

namespace {

class UartHardwareTest : public ::testing::Test {
protected:
    UartHardwareTest() : clock(sim::LocalTime(2026, 1, 1, 0, 0, 0)), line(clock), other(clock) {}
    ~UartHardwareTest() override { pc::ShutdownMachine(); }
    void Boot(pc::Line* backendsLine, pc::SerialHardwareConfig config = {}) {
        pc::Backends backends;
        backends.clock = &clock;
        backends.line = backendsLine;
        pc::BootMachine(backends);
        pc::InstallSerialHardware(config);
    }

    sim::SimClock clock;
    sim::ScriptedLine line;
    sim::ScriptedLine other;
};

TEST_F(UartHardwareTest, WithoutALineOnlyThe8259Answers) {
    Boot(nullptr);
    EXPECT_EQ(pc::PortIn(0x21), 0xB8);
    for (uint16_t base : {uint16_t(0x3F8), uint16_t(0x2F8), uint16_t(0x3E8), uint16_t(0x2E8)}) {
        EXPECT_EQ(pc::PortIn(uint16_t(base + 2)), 0xFF);   // a floating bus: IIR bits 4 and 5 set
    }
    EXPECT_EQ(pc::MemRead16(0xD000, 0x5E4), 0xFFFF);
    pc::Regs regs;
    regs.ax = 0x0600;
    pc::Int14(regs);
    EXPECT_EQ(regs.ax, 0x0600);
    const pc::SerialDevices d = pc::InstalledSerialDevices();
    EXPECT_NE(d.pic, nullptr);
    EXPECT_EQ(d.uarts[0], nullptr);
    EXPECT_EQ(d.digiBoard, nullptr);
    EXPECT_EQ(d.bios, nullptr);
}

TEST_F(UartHardwareTest, FourUartsTheAdapterAndTheBiosWorkTheOneLine) {
    Boot(&line);
    for (uint16_t base : {uint16_t(0x3F8), uint16_t(0x2F8), uint16_t(0x3E8), uint16_t(0x2E8)}) {
        EXPECT_EQ(pc::PortIn(uint16_t(base + 2)) & 0x30, 0);
        pc::PortOut(base, uint8_t('0' + (base >> 8)));
    }
    EXPECT_EQ(line.Received(), "3232");
    EXPECT_EQ(pc::MemRead16(0xD000, 0x5E4), 0x0600);
    pc::Regs regs;
    regs.ax = 0x0600;
    pc::Int14(regs);
    EXPECT_NE(regs.ax, 0x0600);
}

TEST_F(UartHardwareTest, AdapterSitsWhereTheConfigurationSays) {
    pc::SerialHardwareConfig config;
    config.digiWindowSegment = 0xE000;
    config.digiIoPort = 0x300;
    Boot(&line, config);
    EXPECT_EQ(pc::MemRead16(0xD000, 0x5E4), 0xFFFF);
    EXPECT_EQ(pc::MemRead16(0xE000, 0x5E4), 0x0600);
    EXPECT_EQ(pc::PortIn(0x300), 0x00);
    EXPECT_EQ(pc::PortIn(0x320), 0xFF);
}

TEST_F(UartHardwareTest, ComLinesTakeTheirOwnLine) {
    pc::SerialHardwareConfig config;
    config.comLines[1] = &other;
    Boot(nullptr, config);
    EXPECT_EQ(pc::PortIn(0x3FA), 0xFF);   // COM1 has no line
    pc::PortOut(0x2F8, 'b');
    EXPECT_EQ(other.Received(), "b");
    EXPECT_EQ(pc::InstalledSerialDevices().digiBoard, nullptr);   // the adapter needs the one line
}

// What the door sends between two waits is gathered, and every wait (a sleep, an idle wait)
// flushes it first, so nothing is held back past a wait; service points alone hold it for a
// millisecond at the most.
TEST_F(UartHardwareTest, WaitsFlushWhatWasSentAndServicePointsHoldItAMillisecond) {
    Boot(&line);
    for (bool idle : {false, true}) {
        SCOPED_TRACE(idle ? "idle" : "sleep");
        pc::PortOut(0x3F8, 'x');
        pc::PortOut(0x3F8, 'y');
        const int before = line.FlushCount();
        pc::ServicePoint();
        EXPECT_EQ(line.FlushCount(), before);
        if (idle) {
            pc::IdleUntil(pc::Now() + 10);
        } else {
            pc::SleepUntil(pc::Now() + 10);
        }
        EXPECT_EQ(line.FlushCount(), before + 1);
        pc::SleepUntil(pc::Now() + 10);
        EXPECT_EQ(line.FlushCount(), before + 1);   // nothing new: nothing to flush
    }
    pc::PortOut(0x3F8, 'z');
    const int before = line.FlushCount();
    pc::ServicePoint();
    clock.Advance(999);
    pc::ServicePoint();
    EXPECT_EQ(line.FlushCount(), before);
    clock.Advance(1);
    pc::ServicePoint();
    EXPECT_EQ(line.FlushCount(), before + 1);
    EXPECT_EQ(line.Received(), "xyxyz");
}

TEST_F(UartHardwareTest, ANewMachineHasFreshDevices) {
    Boot(&line);
    pc::PortOut(0x3FF, 0x5A);
    Boot(&line);
    EXPECT_EQ(pc::PortIn(0x3FF), 0x00);
    pc::ShutdownMachine();
    EXPECT_EQ(pc::InstalledSerialDevices().pic, nullptr);
}

}  // namespace
