// The extended serial BIOS model on its own.
#include <gtest/gtest.h>

#include "pc/serial/extended_serial_bios.h"
#include "support/sim.h"

namespace {

using namespace pc::ebios;

// Drives the extended serial BIOS through register calls alone, with a scripted line at the far
// end. A test loads AX with the function in the high byte and its argument in the low one, then
// checks the registers that come back or what the line recorded. Carrier, clear-to-send and input
// are changed on the line between calls, so the answers show how the BIOS follows it.
class ExtendedSerialBiosTest : public ::testing::Test {
protected:
    ExtendedSerialBiosTest() : clock(sim::LocalTime(2026, 1, 1, 0, 0, 0)), line(clock), bios(&line) {}
    pc::Regs Call(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0, uint16_t cx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        pc::ExtendedSerialBios::Handle(r, &bios);
        return r;
    }

    // Construction follows this order: the line takes the clock and the BIOS keeps a pointer to
    // the line, so neither may move up.
    sim::SimClock clock;
    sim::ScriptedLine line;
    pc::ExtendedSerialBios bios;
};

TEST_F(ExtendedSerialBiosTest, PresenceAnswersChangeAxOnEveryPort) {
    for (uint16_t port : {uint16_t(0), uint16_t(3), uint16_t(31)}) {
        const pc::Regs a = Call(0x0600, port);
        EXPECT_NE(a.ax, 0x0600);
        EXPECT_NE(a.ah(), 0xFF);
        const pc::Regs b = Call(0xF400, port);
        EXPECT_NE(b.ax, 0xF400);
        EXPECT_NE(b.ah(), 0xFF);
    }
}

TEST_F(ExtendedSerialBiosTest, ExtendedInitialiseSetsTheLine) {
    struct Case { uint8_t code; uint32_t rate; };
    for (const Case c : {Case{0x02, 300}, Case{0x05, 2400}, Case{0x07, 9600}, Case{0x09, 38400}, Case{0x0A, 57600}}) {
        // CL picks the rate and CH the data bits: code 0x05 makes CX 0x0305, which is 2400 bit/s.
        Call(0x0400, 0, 0x0000, uint16_t(0x0300 | c.code));
        EXPECT_EQ(line.Configurations().back().rate, c.rate);
    }
    // BH is parity, BL the stop bits code (1 gives two), CH the data bits code (2 gives seven).
    Call(0x0400, 0, 0x0201, 0x0207);   // even parity, 2 stop bits, 7 data bits
    const pc::LineSettings s = line.Configurations().back();
    EXPECT_EQ(s.parity, 2);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(s.dataBits, 7);
}

TEST_F(ExtendedSerialBiosTest, SendTimesOutWithoutClearToSend) {
    EXPECT_EQ(Call(0x0141).ah() & LINE_TIMEOUT, 0);
    line.SetClearToSend(false);
    // The byte 0x42 is refused, so the line below still holds only the earlier "A".
    EXPECT_EQ(Call(0x0142).ah() & LINE_TIMEOUT, LINE_TIMEOUT);
    EXPECT_EQ(line.Received(), "A");
    bios.FlushLine();
    // Nothing was sent since the first flush, so this one must not reach the line.
    bios.FlushLine();
    EXPECT_EQ(line.FlushCount(), 1);
}

TEST_F(ExtendedSerialBiosTest, ReceiveLookAheadAndCount) {
    EXPECT_EQ(Call(0xFC00).ah() & 0x80, 0x80);
    EXPECT_EQ(Call(0x0800).ah(), 0xFF);
    EXPECT_EQ(Call(0x0A00).ax, 0);
    // The second byte is 0xFF on purpose: only AH can tell it from an empty receiver.
    line.AddInput(clock.Now(), "a\xFF");
    EXPECT_EQ(Call(0x0A00).ax, 2);
    const pc::Regs peek = Call(0x0800);
    EXPECT_EQ(peek.ah(), 0x00);
    EXPECT_EQ(peek.al(), 'a');
    // The look-ahead left the byte in place, so the receive call still gets it.
    EXPECT_EQ(Call(0xFC00).al(), 'a');
    const pc::Regs last = Call(0xFC00);
    EXPECT_EQ(last.ah() & 0x80, 0);
    EXPECT_EQ(last.al(), 0xFF);
    EXPECT_EQ(Call(0xFC00).ah() & 0x80, 0x80);
}

TEST_F(ExtendedSerialBiosTest, StatusCarriesTheCarrierInBitSeven) {
    EXPECT_EQ(Call(0x0300).al() & MODEM_DCD, MODEM_DCD);
    line.HangUpAt(clock.Now());
    EXPECT_EQ(Call(0x0300).al() & MODEM_DCD, 0);
}

TEST_F(ExtendedSerialBiosTest, UnknownFunctionLeavesTheRegisters) {
    const pc::Regs r = Call(0x7712, 0x0001, 0x2233, 0x4455);
    EXPECT_EQ(r.ax, 0x7712);
    EXPECT_EQ(r.bx, 0x2233);
    EXPECT_EQ(r.cx, 0x4455);
}

}  // namespace
