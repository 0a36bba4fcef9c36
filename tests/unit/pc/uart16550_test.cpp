// The 16550 model on its own: registers in, line out.
#include <gtest/gtest.h>

#include <string>

#include "pc/uart16550.h"
#include "support/sim.h"

namespace {

using namespace pc::uart;

class Uart16550Test : public ::testing::Test {
protected:
    Uart16550Test() : clock(sim::LocalTime(2026, 1, 1, 0, 0, 0)), line(clock), uart(&line) {}
    uint8_t In(uint16_t reg) { return uart.In(uint16_t(0x3F8 + reg)); }
    void Out(uint16_t reg, uint8_t value) { uart.Out(uint16_t(0x3F8 + reg), value); }
    void SetDivisor(uint16_t divisor, uint8_t lcr) {
        Out(LCR, LCR_DLAB);
        Out(DLL, uint8_t(divisor & 0xFF));
        Out(DLM, uint8_t(divisor >> 8));
        Out(LCR, lcr);
    }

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
    EXPECT_EQ(line.Configurations()[0].rate, 300u);
    EXPECT_EQ(uart.Divisor(), 0x180);
    // The same settings again are not applied again.
    SetDivisor(0x180, 0x03);
    EXPECT_EQ(line.Configurations().size(), 1u);
}

TEST_F(Uart16550Test, LineControlFormats) {
    struct Case { uint8_t lcr; int dataBits, parity, stopBits; };
    for (const Case c : {Case{0x03, 8, 0, 1}, Case{0x1A, 7, 2, 1}, Case{0x0B, 8, 1, 1}, Case{0x1E, 7, 2, 2},
                         Case{0x04, 5, 0, 2}}) {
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

    Out(FCR, 0xC1);
    Out(MCR, MCR_DTR | MCR_RTS);
    uart.Service();
    EXPECT_EQ(uart.ReceiveFifoCount(), 16u);
    EXPECT_EQ(line.InputPending(), 3u);   // the rest waits in the line
    std::string got;
    while (In(LSR) & LSR_DATA_READY) got.push_back(char(In(RBR)));
    EXPECT_EQ(got, "0123456789abcdef");
    uart.Service();
    while (In(LSR) & LSR_DATA_READY) got.push_back(char(In(RBR)));
    EXPECT_EQ(got, "0123456789abcdefXYZ");
}

TEST_F(Uart16550Test, WithoutFifosTheReceiverHoldsOneByte) {
    Out(MCR, MCR_DTR);
    line.AddInput(clock.Now(), "ab");
    uart.Service();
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
    EXPECT_TRUE(uart.IrqLevel());
    EXPECT_EQ(In(IIR), IIR_THRI);
    EXPECT_FALSE(uart.IrqLevel());
    Out(THR, 'q');
    EXPECT_TRUE(uart.IrqLevel());
}

TEST_F(Uart16550Test, TransmitsEveryByteAndFlushesOnlyAfterWriting) {
    uart.FlushLine();
    EXPECT_EQ(line.FlushCount(), 0);
    for (uint8_t b : {uint8_t('A'), uint8_t(0xFF), uint8_t(0x00)}) Out(THR, b);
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
    EXPECT_EQ(In(MSR), MSR_DDSR | MSR_DDCD);
}

TEST_F(Uart16550Test, ModemStatusInterruptWhenEnabled) {
    Out(MCR, MCR_OUT2);
    Out(IER, IER_MSI);
    uart.Service();
    EXPECT_FALSE(uart.IrqLevel());
    line.HangUpAt(clock.Now());
    uart.Service();
    EXPECT_TRUE(uart.IrqLevel());
    EXPECT_EQ(In(IIR), IIR_MSI);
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

TEST_F(Uart16550Test, SwitchingTheFifosClearsTheReceiver) {
    Out(MCR, MCR_DTR);
    Out(FCR, 0xC1);
    line.AddInput(clock.Now(), "abc");
    uart.Service();
    EXPECT_EQ(uart.ReceiveFifoCount(), 3u);
    Out(FCR, 0x00);
    EXPECT_EQ(uart.ReceiveFifoCount(), 0u);
    EXPECT_EQ(In(LSR) & LSR_DATA_READY, 0);
}

TEST_F(Uart16550Test, ScratchRegisterHoldsItsValue) {
    Out(SCR, 0x5A);
    EXPECT_EQ(In(SCR), 0x5A);
}

}  // namespace

namespace {

// A line that counts its reads and reports an input epoch the test moves.
class EpochLine : public pc::Line {
public:
    size_t Read(uint8_t* buffer, size_t capacity) override {
        ++reads;
        const size_t n = std::min(capacity, pending.size());
        std::copy_n(pending.begin(), n, buffer);
        pending.erase(0, n);
        return n;
    }
    void Write(const uint8_t*, size_t) override {}
    bool Carrier() override { return true; }
    uint64_t InputEpoch() const override { return epoch; }
    std::string pending;
    uint64_t epoch = 1;
    int reads = 0;
};

// Every register access is a service point: a line found empty is asked again only once its
// input epoch has moved, and bytes that came with the move are taken at once.
TEST(Uart16550Epoch, EmptyLineIsAskedAgainOnlyAfterItsEpochMoves) {
    EpochLine line;
    pc::Uart16550 uart(&line);
    uart.Out(0x3F8 + FCR, 0xC1);   // FIFOs on: room for both bytes
    uart.Out(0x3F8 + MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    uart.Service();
    uart.Service();
    EXPECT_EQ(line.reads, 1);
    line.pending = "hi";
    uart.Service();
    EXPECT_EQ(line.reads, 1);   // nothing has said that input may have come
    line.epoch = 2;
    uart.Service();
    EXPECT_EQ(line.reads, 2);
    EXPECT_EQ(uart.ReceiveFifoCount(), 2u);
    uart.Service();             // the last read took bytes: the next look reads again
    EXPECT_EQ(line.reads, 3);
}

}  // namespace
