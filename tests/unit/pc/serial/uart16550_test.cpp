// The 16550 model on its own: registers in, line out.
#include <gtest/gtest.h>

#include <string>

#include "pc/serial/uart16550.h"
#include "support/sim.h"

namespace {

using namespace pc::uart;

// Works the 16550 model through its registers and checks both what a driver would read back and
// what reaches the scripted line. Output and settings pass from register writes to the line; input
// and changes of the modem signals come the other way, picked up when the UART is serviced or, for
// the modem signals, also when MSR is read. No interrupt controller is involved, so the interrupt
// request is read straight from the model as a level.
class Uart16550Test : public ::testing::Test {
protected:
    Uart16550Test() : clock(sim::LocalTime(2026, 1, 1, 0, 0, 0)), line(clock), uart(&line) {}
    uint8_t In(uint16_t reg) { return uart.In(uint16_t(0x3F8 + reg)); }
    void Out(uint16_t reg, uint8_t value) { uart.Out(uint16_t(0x3F8 + reg), value); }
    // DLL and DLM share their offsets with the data and interrupt enable registers, so the latch
    // has to be open before they are written. The last write closes it, and that is when the rate
    // and format are applied.
    void SetDivisor(uint16_t divisor, uint8_t lcr) {
        Out(LCR, LCR_DLAB);
        Out(DLL, uint8_t(divisor & 0xFF));
        Out(DLM, uint8_t(divisor >> 8));
        Out(LCR, lcr);
    }

    // The UART points at the line and the line uses the clock, so the members must be built in
    // this order.
    sim::SimClock clock;
    sim::ScriptedLine line;
    pc::Uart16550 uart;
};

TEST_F(Uart16550Test, DivisorAndLineControlReachTheLineWhenTheLatchCloses) {
    Out(LCR, LCR_DLAB);
    Out(DLL, 0x80);
    Out(DLM, 0x01);
    EXPECT_EQ(In(DLL), 0x80);   // the latch reads back
    EXPECT_EQ(In(DLM), 0x01);
    EXPECT_TRUE(line.Configurations().empty());   // not while the latch is open
    Out(LCR, 0x03);
    ASSERT_EQ(line.Configurations().size(), 1u);
    // The latch bytes 0x01 and 0x80 make 0x180, or 384, and 115200 / 384 = 300.
    EXPECT_EQ(line.Configurations()[0].rate, 300u);
    EXPECT_EQ(uart.Divisor(), 0x180);
    // The same settings again are not applied again.
    SetDivisor(0x180, 0x03);
    EXPECT_EQ(line.Configurations().size(), 1u);
}

TEST_F(Uart16550Test, LineControlFormats) {
    struct Case { uint8_t lcr; int dataBits, parity, stopBits; };
    // Bits 0 and 1 of LCR are the data bits less five, bit 2 asks for a second stop bit, bit 3
    // turns parity on and bit 4 makes it even. So 0x1A gives seven data bits, even parity (2) and
    // one stop bit.
    for (const Case c : {Case{0x03, 8, 0, 1}, Case{0x1A, 7, 2, 1}, Case{0x0B, 8, 1, 1}, Case{0x1E, 7, 2, 2},
                         Case{0x04, 5, 0, 2}}) {
        // 115200 / 12 = 9600, the same for each format.
        SetDivisor(12, c.lcr);
        const pc::LineSettings s = line.Configurations().back();
        EXPECT_EQ(s.rate, 9600u);
        EXPECT_EQ(s.dataBits, c.dataBits) << int(c.lcr);
        EXPECT_EQ(s.parity, c.parity) << int(c.lcr);
        EXPECT_EQ(s.stopBits, c.stopBits) << int(c.lcr);
    }
}

TEST_F(Uart16550Test, NoRateIsAppliedBeforeADivisorIsProgrammed) {
    Out(LCR, 0x03);
    // A changed format alone does not configure the line while no divisor has been set.
    Out(LCR, 0x00);
    EXPECT_TRUE(line.Configurations().empty());
}

TEST_F(Uart16550Test, IdentificationHasBitsFourAndFiveClearAndShowsTheFifos) {
    EXPECT_EQ(In(IIR), IIR_NO_INT);
    Out(FCR, 0xC1);
    EXPECT_EQ(In(IIR), IIR_FIFO_ENABLED | IIR_NO_INT);
    Out(FCR, 0x00);
    EXPECT_EQ(In(IIR) & 0x30, 0);
}

TEST_F(Uart16550Test, ReceivesOnlyWithDtrRaisedAndNeverLosesABytePastTheFifo) {
    line.AddInput(clock.Now(), "0123456789abcdefXYZ");
    uart.Service();
    EXPECT_EQ(In(LSR) & LSR_DATA_READY, 0);   // DTR low: the line is left alone
    EXPECT_EQ(line.InputPending(), 19u);

    // The FIFOs go on before DTR is raised; without them the receiver would have room for one
    // byte, not 16.
    Out(FCR, 0xC1);
    Out(MCR, MCR_DTR | MCR_RTS);
    uart.Service();
    EXPECT_EQ(uart.ReceiveFifoCount(), 16u);
    EXPECT_EQ(line.InputPending(), 3u);   // the rest waits in the line
    std::string got;
    while (In(LSR) & LSR_DATA_READY) got.push_back(char(In(RBR)));
    EXPECT_EQ(got, "0123456789abcdef");
    // Reading emptied the FIFO, so this pass can fetch the last three bytes.
    uart.Service();
    while (In(LSR) & LSR_DATA_READY) got.push_back(char(In(RBR)));
    EXPECT_EQ(got, "0123456789abcdefXYZ");
}

TEST_F(Uart16550Test, WithoutFifosTheReceiverHoldsOneByte) {
    Out(MCR, MCR_DTR);
    line.AddInput(clock.Now(), "ab");
    uart.Service();
    // Two bytes are waiting but only one is taken; the second stays in the line until the first is
    // read.
    EXPECT_EQ(uart.ReceiveFifoCount(), 1u);
    EXPECT_EQ(In(RBR), 'a');
    uart.Service();
    EXPECT_EQ(In(RBR), 'b');
}

TEST_F(Uart16550Test, ReceiveInterruptNeedsIerAndOut2) {
    Out(MCR, MCR_DTR | MCR_RTS);
    Out(IER, IER_RDI);
    line.AddInput(clock.Now(), "x");
    uart.Service();
    // IIR reports the pending cause even while OUT2 is low; OUT2 gates only the request itself.
    EXPECT_EQ(In(IIR), IIR_RDI);
    EXPECT_FALSE(uart.IrqLevel());   // OUT2 keeps the line off the IRQ
    Out(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    EXPECT_TRUE(uart.IrqLevel());
    EXPECT_EQ(In(RBR), 'x');
    EXPECT_FALSE(uart.IrqLevel());   // the data is taken: the line drops
    EXPECT_EQ(In(IIR), IIR_NO_INT);
}

TEST_F(Uart16550Test, TransmitterInterruptIsAcknowledgedByReadingIdentification) {
    Out(MCR, MCR_OUT2);
    Out(IER, IER_THRI);
    // The transmitter is already empty, so enabling its interrupt raises the request at once, with
    // no byte sent.
    EXPECT_TRUE(uart.IrqLevel());
    EXPECT_EQ(In(IIR), IIR_THRI);
    EXPECT_FALSE(uart.IrqLevel());
    // The byte leaves immediately, so the transmitter is empty again and the acknowledged
    // interrupt comes back.
    Out(THR, 'q');
    EXPECT_TRUE(uart.IrqLevel());
}

TEST_F(Uart16550Test, TransmitsEveryByteAndFlushesOnlyAfterWriting) {
    uart.FlushLine();
    EXPECT_EQ(line.FlushCount(), 0);
    for (uint8_t b : {uint8_t('A'), uint8_t(0xFF), uint8_t(0x00)}) Out(THR, b);
    // The explicit length keeps the trailing zero byte, which would otherwise end the string.
    EXPECT_EQ(line.Received(), std::string("A\xFF\x00", 3));
    EXPECT_EQ(In(LSR) & (LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY), LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY);
    uart.FlushLine();
    uart.FlushLine();
    EXPECT_EQ(line.FlushCount(), 1);
}

TEST_F(Uart16550Test, ModemStatusFollowsTheLineWithDeltas) {
    EXPECT_EQ(In(MSR), MSR_CTS | MSR_DSR | MSR_DCD);
    line.SetClearToSend(false);
    EXPECT_EQ(In(MSR), MSR_DSR | MSR_DCD | MSR_DCTS);
    EXPECT_EQ(In(MSR), MSR_DSR | MSR_DCD);   // reading clears the deltas
    line.HangUpAt(clock.Now());
    // CTS was low already, so the hang-up shows deltas for DSR and DCD only.
    EXPECT_EQ(In(MSR), MSR_DDSR | MSR_DDCD);
}

TEST_F(Uart16550Test, ModemStatusInterruptWhenEnabled) {
    Out(MCR, MCR_OUT2);
    Out(IER, IER_MSI);
    uart.Service();
    EXPECT_FALSE(uart.IrqLevel());
    line.HangUpAt(clock.Now());
    // The request rises only once a service pass has compared the line's signals with the last
    // ones seen.
    uart.Service();
    EXPECT_TRUE(uart.IrqLevel());
    EXPECT_EQ(In(IIR), IIR_MSI);
    // Reading MSR clears the deltas and with them the cause of the interrupt.
    In(MSR);
    EXPECT_FALSE(uart.IrqLevel());
}

TEST_F(Uart16550Test, ModemLinesGoToTheLineWhenTheyChange) {
    Out(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    Out(MCR, MCR_DTR | MCR_RTS);   // OUT2 only: nothing for the line
    Out(MCR, MCR_DTR);
    ASSERT_EQ(line.ModemLineCalls().size(), 2u);
    EXPECT_TRUE(line.ModemLineCalls()[0].dtr && line.ModemLineCalls()[0].rts);
    EXPECT_TRUE(line.ModemLineCalls()[1].dtr && !line.ModemLineCalls()[1].rts);
}

// Loopback, as on the 16550: the transmitter feeds the receiver and the line hears nothing;
// the status inputs follow the control outputs; DTR and RTS go inactive on the line and come
// back when loopback ends.
TEST_F(Uart16550Test, LoopbackTurnsTheTransmitterIntoTheReceiver) {
    // Two bytes are looped back before either is read, so the receiver needs its FIFO.
    Out(FCR, FCR_ENABLE_FIFO);
    Out(MCR, MCR_DTR | MCR_RTS);
    line.AddInput(clock.Now(), "x");
    Out(MCR, MCR_LOOP | MCR_DTR | MCR_RTS);
    // Discards the deltas left by the changes so far, so that the next MSR read shows levels
    // alone.
    In(MSR);
    Out(THR, 'A');
    Out(THR, 'B');
    uart.Service();
    EXPECT_EQ(line.Received(), "");
    EXPECT_EQ(line.InputPending(), 1u);   // the line's byte is not heard
    EXPECT_EQ(In(LSR) & LSR_DATA_READY, LSR_DATA_READY);
    EXPECT_EQ(In(RBR), 'A');
    EXPECT_EQ(In(RBR), 'B');
    EXPECT_EQ(In(LSR) & LSR_DATA_READY, 0);
    // RTS is looped to CTS and DTR to DSR; RI and DCD stay low because OUT1 and OUT2 are off.
    EXPECT_EQ(In(MSR), MSR_CTS | MSR_DSR);
    Out(MCR, MCR_LOOP | MCR_OUT1 | MCR_OUT2);
    // OUT1 now drives RI and OUT2 drives DCD, while CTS and DSR fall. RI has risen, which sets no
    // delta: TERI marks only its fall.
    EXPECT_EQ(In(MSR), MSR_RI | MSR_DCD | MSR_DCTS | MSR_DDSR | MSR_DDCD);
    Out(MCR, MCR_LOOP);
    EXPECT_EQ(In(MSR), MSR_TERI | MSR_DDCD);   // RI falling: the trailing edge
    Out(MCR, MCR_DTR | MCR_RTS);
    // One call as the lines are raised, one as loopback drops them and one as they return; the MCR
    // writes made within loopback add none.
    ASSERT_EQ(line.ModemLineCalls().size(), 3u);
    EXPECT_TRUE(line.ModemLineCalls()[0].dtr && line.ModemLineCalls()[0].rts);
    EXPECT_TRUE(!line.ModemLineCalls()[1].dtr && !line.ModemLineCalls()[1].rts);
    EXPECT_TRUE(line.ModemLineCalls()[2].dtr && line.ModemLineCalls()[2].rts);
    EXPECT_EQ(In(MSR) & (MSR_CTS | MSR_DSR | MSR_DCD), MSR_CTS | MSR_DSR | MSR_DCD);   // the line's again
    // The byte held back in the line during loopback is received now.
    uart.Service();
    EXPECT_EQ(In(RBR), 'x');
}

TEST_F(Uart16550Test, SwitchingTheFifosClearsTheReceiver) {
    Out(MCR, MCR_DTR);
    Out(FCR, 0xC1);
    line.AddInput(clock.Now(), "abc");
    uart.Service();
    EXPECT_EQ(uart.ReceiveFifoCount(), 3u);
    // Turning the FIFOs off throws away the three unread bytes; they do not go back to the line.
    Out(FCR, 0x00);
    EXPECT_EQ(uart.ReceiveFifoCount(), 0u);
    EXPECT_EQ(In(LSR) & LSR_DATA_READY, 0);
}

TEST_F(Uart16550Test, ScratchRegisterHoldsItsValue) {
    Out(SCR, 0x5A);
    EXPECT_EQ(In(SCR), 0x5A);
}

}  // namespace
