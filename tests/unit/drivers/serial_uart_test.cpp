// The "STANDARD" interface against the 16550 and 8259 models.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drivers/serial.h"
#include "unit/drivers/serial_fixture.h"
#include "pc/bios/bios.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/pic8259.h"
#include "pc/timer.h"
#include "pc/serial/uart16550.h"

namespace {

using namespace drivers;
using serialtest::CarrierLost;
using serialtest::Kind;

// Stands for a handler that was there before the driver; the tests compare its address and nothing
// more.
void OtherHandler() {}

class SerialUartTest : public serialtest::SerialMachineTest {
protected:
    void OpenCom1(uint16_t rate = 2400) {
        Boot();
        // Index 0 needs no base or IRQ from the caller: with zeros passed, the driver uses 0x3F8
        // and IRQ 4, as the port writes and vector 0x0C in the tests below show.
        ASSERT_EQ(SerialOpenUart(0, rate, 0, 0), 0);
        ASSERT_EQ(SerialSetLine(0, 8), 0);
        // Pump divides by this rate, so it must not be 0.
        rate_ = rate;
    }
    // Lets the line's bytes flow through the UART and its interrupt into the ring, for as long
    // as they take along the line at its rate (ten bits a byte) and a little more.
    void Pump() {
        // Taken before the loop, which empties the line's queue; afterwards the count would be 0
        // and the wait too short.
        const size_t pending = line.InputPending();
        // The limit on the rounds keeps a receiver that never drains from hanging the test.
        for (int i = 0; i < 10000 && (line.InputPending() > 0 || Uart()->ReceiveFifoCount() > 0); ++i) {
            pc::ServicePoint();
        }
        // For 2000 bytes at 2400 bit/s this is 2000 x 10 / 2400, about 8.3 seconds of virtual
        // time, plus 100 ms.
        LetTheLineDeliver(pc::LocalMicros(pending) * 10 * 1'000'000 / rate_ + sim::Millis(100));
    }
    uint16_t rate_ = 2400;
    pc::Uart16550* Uart(int com = 0) { return pc::InstalledSerialDevices().uarts[com]; }
    std::string ReceiveAll() {
        std::string bytes;
        // Ends on a negative result, so zero bytes and 0xFF both pass through as data.
        for (int16_t b; (b = SerialReceiveByte()) >= 0;) bytes.push_back(char(b));
        return bytes;
    }
};

TEST_F(SerialUartTest, OpenInstallsHandlerThenEnablesUartThenUnmasksIrq) {
    Boot();
    // A handler already in place lets the end of the test see that the close puts back the old
    // vector instead of clearing it.
    pc::DosSetVector(0x0C, OtherHandler);
    Record();
    ASSERT_EQ(SerialOpenUart(0, 2400, 0, 0), 0);

    const auto writes = AllPortWrites();
    // The order matters: the interrupt controller is opened last, once the UART is set up. IRQ 4
    // is mask bit 0x10 and interrupt vector 4 + 8 = 0x0C.
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {0x3FB, 0x03}, {0x3FB, 0x00},                 // presence test on LCR, value restored
        {0x3FA, 0xC1}, {0x3FC, 0x0B}, {0x3F9, 0x01},  // FIFOs, DTR + RTS + OUT2, receive interrupt
        {0x21, uint8_t(pc::pic::kPowerOnMask & ~0x10)},
    };
    EXPECT_EQ(writes, expected);
    EXPECT_NE(pc::DosGetVector(0x0C), &OtherHandler);
    EXPECT_NE(pc::DosGetVector(0x0C), nullptr);

    SerialClose();
    EXPECT_EQ(pc::DosGetVector(0x0C), &OtherHandler);
}

struct SetLineCase {
    const char* name;
    uint16_t rate;
    int16_t parity, dataBits;
    int16_t result;
    // Port and value of the last four writes: open the divisor latch, low byte, high byte, then
    // the line value, which also closes the latch.
    std::vector<std::pair<uint32_t, uint8_t>> lastWrites;   // after the presence test
    uint32_t lineRate;
    int lineDataBits, lineParity;
};

TEST_F(SerialUartTest, SetLineProgramsDivisorAndLineValue) {
    // The divisor is 115200 / rate, rounded down. 2400 gives 48 = 0x30, and 300 gives 384 = 0x180,
    // which needs both bytes. 49664 gives 2, so the line really runs at 57600. Parity 1 with 7
    // bits gives 0x18 + 0x02 = 0x1A, which the line reports as parity 2.
    const std::vector<SetLineCase> cases = {
        {"2400 8N1", 2400, 0, 8, 0, {{0x3FB, 0x80}, {0x3F8, 0x30}, {0x3F9, 0x00}, {0x3FB, 0x03}}, 2400, 8, 0},
        {"300 needs the high byte", 300, 0, 8, 0,
         {{0x3FB, 0x80}, {0x3F8, 0x80}, {0x3F9, 0x01}, {0x3FB, 0x03}}, 300, 8, 0},
        {"115200 arrives as 49664", 49664, 0, 8, 0,
         {{0x3FB, 0x80}, {0x3F8, 0x02}, {0x3F9, 0x00}, {0x3FB, 0x03}}, 57600, 8, 0},
        {"parity 1, 7 bits", 2400, 1, 7, 0, {{0x3FB, 0x80}, {0x3F8, 0x30}, {0x3F9, 0x00}, {0x3FB, 0x1A}}, 2400, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drivers::ResetSerialDriver();
        Boot();
        ASSERT_EQ(SerialOpenUart(0, c.rate, 0, 0), 0);
        Record();
        EXPECT_EQ(SerialSetLine(c.parity, c.dataBits), c.result);
        auto writes = AllPortWrites();
        // Without four writes, the iterator arithmetic below would step outside the vector.
        ASSERT_GE(writes.size(), 4u);
        writes.erase(writes.begin(), writes.end() - 4);
        EXPECT_EQ(writes, c.lastWrites);
        // What the model makes of it: the divisor read back and the line's settings.
        ASSERT_FALSE(line.Configurations().empty());
        EXPECT_EQ(line.Configurations().back().rate, c.lineRate);
        EXPECT_EQ(line.Configurations().back().dataBits, c.lineDataBits);
        EXPECT_EQ(line.Configurations().back().parity, c.lineParity);
        // SerialSetLine has no parameter for stop bits, so one is expected in every case.
        EXPECT_EQ(line.Configurations().back().stopBits, 1);
        StopRecording();
        SerialClose();
    }
}

TEST_F(SerialUartTest, SetLineRejectsParityAboveOneAndMoreThanEightBitsWithoutTouchingTheUart) {
    OpenCom1();
    for (auto [parity, bits] : {std::pair<int16_t, int16_t>{2, 8}, {0, 9}}) {
        Record();
        // Result 2 means refused arguments, as against 1 when no port is open. The check comes
        // before any write, so the line keeps its earlier settings.
        EXPECT_EQ(SerialSetLine(parity, bits), 2);
        EXPECT_TRUE(AllPortWrites().empty());
    }
}

TEST_F(SerialUartTest, RateBelowTwoLeavesTheDivisorAsItIs) {
    OpenCom1(2400);
    // Neither rate gives a usable divisor: 0 can't be divided by, and for 1 the quotient 115200
    // doesn't fit the latch's 16 bits.
    for (uint16_t rate : {uint16_t(0), uint16_t(1)}) {
        SerialClose();
        ASSERT_EQ(SerialOpenUart(0, rate, 0, 0), 0);
        Record();
        EXPECT_EQ(SerialSetLine(0, 8), 0);
        // No write to offset 0 means the latch was left alone, and the divisor is still the 48
        // from the open at 2400. The line value is set all the same.
        EXPECT_TRUE(PortWrites(0x3F8).empty());
        EXPECT_EQ(PortWrites(0x3FB).back(), 0x03);
        EXPECT_EQ(Uart()->Divisor(), 48);
    }
}

TEST_F(SerialUartTest, SetLineWithoutAnOpenPortDoesNothing) {
    Boot();
    Record();
    EXPECT_EQ(SerialSetLine(0, 8), 1);
    // Not even a read may reach the bus while the driver is closed.
    EXPECT_TRUE(accesses.empty());
}

TEST_F(SerialUartTest, BadIndexOrIrqFailsAndLeavesTheDriverClosed) {
    struct Case { int16_t index, irq; uint16_t base; };
    for (const Case c : {Case{4, 4, 0x3E8}, Case{-1, 4, 0x3E8}, Case{2, 9, 0x3E8}, Case{3, 1, 0x2E8},
                         Case{2, 4, 0x3E0} /* nothing at that base */}) {
        // Index and IRQ in one number: 204 is index 2 with IRQ 4, and -96 is index -1 with IRQ 4.
        SCOPED_TRACE(c.index * 100 + c.irq);
        Boot();
        EXPECT_EQ(SerialOpenUart(c.index, 2400, c.irq, c.base), 1);
        // An IRQ's vector is its number plus 8. A failed open must leave no handler behind there.
        EXPECT_EQ(pc::DosGetVector(uint8_t(c.irq + 8)), nullptr);
        Record();
        // After the failure both the send and the close have to do nothing, on the bus as well as
        // on the line.
        SerialSendString("lost");
        SerialClose();
        EXPECT_TRUE(accesses.empty());
        EXPECT_EQ(line.Received(), "");
        StopRecording();
    }
}

TEST_F(SerialUartTest, WithoutSerialHardwareEveryUartOpenFails) {
    Boot(false);
    EXPECT_EQ(SerialOpenUart(0, 2400, 0, 0), 1);
    EXPECT_EQ(SerialOpenUart(1, 2400, 0, 0), 1);
    EXPECT_EQ(SerialOpenUart(2, 2400, 4, 0x3E8), 1);
}

TEST_F(SerialUartTest, ThirdAndFourthPortsUseTheConfiguredBaseAndIrq) {
    struct Case { int16_t index, irq; uint16_t base; uint8_t vector, maskBit; };
    // Vector and mask bit follow from the IRQ: 3 gives 3 + 8 = 0x0B and 1 << 3 = 0x08.
    for (const Case c : {Case{2, 4, 0x3E8, 0x0C, 0x10}, Case{3, 3, 0x2E8, 0x0B, 0x08}}) {
        drivers::ResetSerialDriver();
        Boot();
        Record();
        ASSERT_EQ(SerialOpenUart(c.index, 2400, c.irq, c.base), 0);
        // Offset 4 is modem control; 0x0B raises DTR, RTS and OUT2, just as on the first port.
        EXPECT_EQ(PortWrites(uint16_t(c.base + 4)), std::vector<uint8_t>{0x0B});
        EXPECT_EQ(PortWrites(0x21), std::vector<uint8_t>{uint8_t(pc::pic::kPowerOnMask & ~c.maskBit)});
        EXPECT_NE(pc::DosGetVector(c.vector), nullptr);
        StopRecording();
        ASSERT_EQ(SerialSetLine(0, 8), 0);
        line.AddInput(clock.Now(), "ok");
        SerialSendString("hi");
        for (int i = 0; i < 4; ++i) pc::ServicePoint();
        EXPECT_EQ(ReceiveAll(), "ok");
        EXPECT_EQ(line.Received(), "hi");
        // The line object is shared by both cases, so its text is cleared before the next one.
        line.ClearReceived();
        SerialClose();
    }
}

TEST_F(SerialUartTest, BytesFromTheLineReachTheRingThroughTheInterrupt) {
    OpenCom1();
    // The length of 8 keeps the zero byte and the '!' after it in the text.
    line.AddInput(clock.Now(), std::string("hello\xFF\x00!", 8));
    EXPECT_EQ(SerialReceiveEmpty(), 1);   // nothing has been taken from the line yet
    Pump();
    EXPECT_EQ(SerialReceiveEmpty(), 0);
    EXPECT_EQ(SerialPeekInput(), 'h');
    EXPECT_EQ(ReceiveAll(), std::string("hello\xFF\x00!", 8));
    EXPECT_EQ(pc::InstalledSerialDevices().pic->InService(), 0);   // every interrupt was ended
}

TEST_F(SerialUartTest, SentTextReachesTheLineByteForByte) {
    OpenCom1();
    const std::string text("A\xFF\x00\r\n\x1B[2J", 9);
    SerialSendString(text);
    SerialSendByte(0x1FF);   // only the low 8 bits are sent
    // The text is on the line as soon as the send returns, with no service point in between.
    EXPECT_EQ(line.Received(), text + "\xFF");
    pc::SleepUntil(pc::Now() + 1);   // a wait flushes what was sent
    EXPECT_GT(line.FlushCount(), 0);
}

TEST_F(SerialUartTest, RingReturns2399BytesInOrderAcrossItsEnd) {
    OpenCom1();
    // Move the ring's positions near its end first.
    line.AddInput(clock.Now(), std::string(2000, 'x'));
    Pump();
    EXPECT_EQ(ReceiveAll().size(), 2000u);

    std::string bytes;
    // The pattern repeats after 251 bytes, so a byte out of place at the ring's end would show.
    // Starting 2000 places in, 2399 more bytes are bound to pass that end, as the ring holds no
    // more than 2399.
    for (int i = 0; i < 2399; ++i) bytes.push_back(char(i * 7 % 251));
    line.AddInput(clock.Now(), bytes);
    Pump();
    EXPECT_EQ(ReceiveAll(), bytes);
    EXPECT_EQ(SerialReceiveEmpty(), 1);
}

TEST_F(SerialUartTest, FloodedRingKeepsItsOldestBytesAndDropsTheRest) {
    OpenCom1();
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes.push_back(char(i % 256));
    line.AddInput(clock.Now(), bytes);
    Pump();
    // The interrupt goes on taking bytes from the UART while the ring is full; otherwise they
    // would stay waiting on the line.
    EXPECT_EQ(line.InputPending(), 0u);
    // The first 2399 of the 3000 bytes remain and the newest 601 are lost. Nothing already stored
    // is overwritten.
    EXPECT_EQ(ReceiveAll(), bytes.substr(0, 2399));
    // The ring works on afterwards.
    line.AddInput(clock.Now(), "next");
    Pump();
    EXPECT_EQ(ReceiveAll(), "next");
}

TEST_F(SerialUartTest, EmptyRingResults) {
    OpenCom1();
    // Three calls with three signs of emptiness: -1 for no byte, 1 for true, and 0 for no
    // character.
    EXPECT_EQ(SerialReceiveByte(), -1);
    EXPECT_EQ(SerialReceiveEmpty(), 1);
    EXPECT_EQ(SerialPeekInput(), 0);
}

TEST_F(SerialUartTest, PeekPrefersTheLocalKeyAndTakesNothing) {
    OpenCom1();
    line.AddInput(clock.Now(), "x");
    Pump();
    terminal.AddKey(clock.Now(), 0x1E61);   // 'a'
    EXPECT_EQ(SerialPeekInput(), 'a');
    EXPECT_EQ(SerialPeekInput(), 'a');
    pc::Regs regs;
    // Function 0x01 of INT 16h looks at the next key without taking it, so this proves that both
    // peeks left it in the keyboard buffer.
    regs.set_ah(0x01);
    pc::Int16(regs);
    EXPECT_EQ(regs.ax, 0x1E61);
    // Receiving reads the ring alone; the key that still waits doesn't get in its way.
    EXPECT_EQ(SerialReceiveByte(), 'x');
}

TEST_F(SerialUartTest, PeekWithAFunctionKeyGivesZero) {
    OpenCom1();
    terminal.AddKey(clock.Now(), sim::keys::F1);
    // A function key has no character: the low byte of its key word is 0, and that is what the
    // peek returns.
    EXPECT_EQ(SerialPeekInput(), 0);
    line.AddInput(clock.Now(), "x");
    Pump();
    EXPECT_EQ(SerialPeekInput(), 0);   // the key's character code, not the byte behind it
}

TEST_F(SerialUartTest, PeekWithoutAnyPortSeesOnlyTheKeyboard) {
    Boot(false);
    EXPECT_EQ(SerialPeekInput(), 0);
    terminal.AddKey(clock.Now(), 0x2064);   // 'd'
    // The keyboard is looked at even though no port was ever opened.
    EXPECT_EQ(SerialPeekInput(), 'd');
}

TEST_F(SerialUartTest, LostCarrierBeforeASendCallsTheExitAndSendsNothing) {
    OpenCom1();
    line.HangUpAt(clock.Now());
    EXPECT_THROW(SerialSendByte('A'), CarrierLost);
    // Even an empty text tests the carrier once while the port is open.
    EXPECT_THROW(SerialSendString(""), CarrierLost);
    EXPECT_THROW(SerialReceiveByte(), CarrierLost);
    // One exit for each of the three calls above, receiving included.
    EXPECT_EQ(serialtest::carrierExits, 3);
    EXPECT_EQ(line.Received(), "");
    EXPECT_EQ(line.WrittenAfterHangup(), 0u);
}

TEST_F(SerialUartTest, EmptyTextTestsTheCarrierOnlyWhenOpen) {
    Boot();
    Record();
    SerialSendString("");
    // With the driver closed there is no carrier test either, so the bus stays quiet.
    EXPECT_TRUE(accesses.empty());
    StopRecording();
    ASSERT_EQ(SerialOpenUart(0, 2400, 0, 0), 0);
    Record();
    SerialSendString("");
    EXPECT_EQ(accesses.size(), 1u);   // the MSR read of the carrier test
    EXPECT_EQ(accesses[0].address, 0x3FEu);
    EXPECT_EQ(line.Received(), "");
}

TEST_F(SerialUartTest, SendWaitsForClearToSendIdling) {
    OpenCom1();
    const pc::LocalMicros start = clock.Now();
    line.SetClearToSend(false);
    // Clear to send returns by the virtual clock, which moves on when the driver waits.
    line.SetClearToSendAt(start + sim::Seconds(2), true);
    SerialSendString("ok");
    EXPECT_EQ(line.Received(), "ok");
    EXPECT_GE(clock.Now() - start, sim::Seconds(2));
    EXPECT_LT(clock.Now() - start, sim::Seconds(3));
    // Many sleeps show that the wait hands over time in short steps instead of spinning.
    EXPECT_GT(clock.SleepCalls(), 10u);
}

TEST_F(SerialUartTest, SendGivesUpAfterTenSecondsWithoutClearToSend) {
    OpenCom1();
    const pc::LocalMicros start = clock.Now();
    line.SetClearToSend(false);
    // Ten seconds for each of the three bytes would make 30, well past the upper bound below.
    SerialSendString("abc");
    EXPECT_EQ(line.Received(), "");
    // One send waits ten seconds in all, not ten seconds for each of its bytes.
    EXPECT_GE(clock.Now() - start, sim::Seconds(10));
    EXPECT_LT(clock.Now() - start, sim::Seconds(11));
    line.SetClearToSend(true);
    // Giving up drops the text but leaves the port open, so the next send works as usual.
    SerialSendByte('d');
    EXPECT_EQ(line.Received(), "d");
}

TEST_F(SerialUartTest, CloseDisablesMasksAndRestoresOnceLeavingModemControl) {
    OpenCom1();
    Record();
    SerialClose();
    // The UART's interrupt is switched off first, then its FIFOs, and last the controller's mask
    // returns to its power-on value, with IRQ 4 shut again.
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {0x3F9, 0x00}, {0x3FA, 0x00}, {0x21, pc::pic::kPowerOnMask}};
    EXPECT_EQ(AllPortWrites(), expected);
    // No handler was there before the open, so the vector goes back to null.
    EXPECT_EQ(pc::DosGetVector(0x0C), nullptr);
    EXPECT_EQ(Uart()->ModemControl(), 0x0B);   // DTR stays raised for the BBS

    // The second close must find nothing left to undo, or it could disturb a handler installed
    // since.
    Record();
    SerialClose();
    EXPECT_TRUE(accesses.empty());
    SerialSendString("after");
    EXPECT_EQ(line.Received(), "");
}

}  // namespace

namespace {

// A caller who types ahead while the door starts: bytes wait in the UART when the divisor
// latch is opened, and the receive interrupt must not run while offset 0 reads the latch.
TEST_F(SerialUartTest, BytesWaitingWhileTheLineIsSetDoNotTrapTheInterrupt) {
    Boot();
    ASSERT_EQ(SerialOpenUart(0, 2400, 0, 0), 0);
    // Far more than the UART's 16-byte FIFO holds, so bytes keep pressing in while the line is
    // being set.
    line.AddInput(clock.Now(), std::string(200, 'a'));
    pc::ServicePoint();   // the FIFO fills and the interrupt is pending
    ASSERT_EQ(SerialSetLine(0, 8), 0);
    Pump();
    // Every byte is still an 'a': none was lost, and no divisor byte was read in as data.
    EXPECT_EQ(ReceiveAll(), std::string(200, 'a'));
}

}  // namespace
