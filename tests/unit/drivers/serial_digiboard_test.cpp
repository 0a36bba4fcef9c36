// The "DIGIBOARD" interface against the adapter model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/serial.h"
#include "pc/bus.h"
#include "pc/serial/digiboard.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "unit/drivers/serial_fixture.h"

namespace {

using namespace drivers;
using serialtest::CarrierLost;
using serialtest::Kind;

// The same spot in two forms: the driver is given the segment, while the recorder's accesses are
// matched by linear address, 0xD000 x 16 = 0xD0000. Change both together, or WindowWrites finds
// nothing.
constexpr uint16_t kSegment = 0xD000;
constexpr uint32_t kWindow = 0xD0000;
constexpr uint16_t kPort = 0x320;

// Offset of a channel's control block, 0x30 bytes apart: channel 5 is at 0x460 + 0xF0 = 0x550. The
// tests use the transmit head at +0x00, the receive head at +0x08 and the empty mark at +0x20.
uint16_t Block(int channel) { return uint16_t(0x460 + 0x30 * channel); }

class SerialDigiBoardTest : public serialtest::SerialMachineTest {
protected:
    // Asked for anew at each use, because a test may boot more than once. It needs Boot to have
    // run.
    pc::DigiBoard* Board() { return pc::InstalledSerialDevices().digiBoard; }
    void Open(int16_t channel = 0, uint16_t rate = 2400) {
        Boot();
        // A failed ASSERT here leaves this helper, not the test that called it, so the test would
        // go on with a closed driver.
        ASSERT_EQ(SerialOpenDigiBoard(kSegment, kPort, channel, rate, 0, 8, 1), 0);
    }
    // The bytes written into the window at [first, first + count), in order of writing.
    std::vector<uint8_t> WindowWrites(uint16_t first, uint16_t count) const {
        // The range is half open, and a byte written twice appears twice. Callers compare the
        // whole vector, so an extra or missing write fails as surely as a wrong value.
        std::vector<uint8_t> values;
        for (const auto& a : accesses) {
            if (a.kind == Kind::MemWrite && a.address >= kWindow + first && a.address < kWindow + first + count) {
                values.push_back(a.value);
            }
        }
        return values;
    }
    std::string ReceiveAll() {
        std::string bytes;
        // A zero is a proper byte, so the loop ends on a negative result. The byte 0xFF arrives as
        // 255 and doesn't end it.
        for (int16_t b; (b = SerialReceiveByte()) >= 0;) bytes.push_back(char(b));
        return bytes;
    }
};

TEST_F(SerialDigiBoardTest, OpenPostsItsFiveCommandsAndTheAdapterRaisesDtrAndRts) {
    Boot();
    Record();
    ASSERT_EQ(SerialOpenDigiBoard(kSegment, kPort, 3, 9600, 0, 8, 1), 0);
    // Each command is four bytes: a code, the channel and two bytes of argument, so five commands
    // fill 0x600 to 0x613. The first one carries rate index 8 for 9600 and the line format 0x03
    // for 8N1.
    const std::vector<uint8_t> expected = {0x17, 3, 8, 0x03,   0x1B, 3, 0x0E, 0x00, 0x19, 3, 0x03, 0x00,
                                           0x10, 3, 0x00, 0x10, 0x11, 3, 0x80, 0x1B};
    EXPECT_EQ(WindowWrites(0x600, 20), expected);
    EXPECT_EQ(Count(Kind::PortOut) + Count(Kind::PortIn), 0u);   // the open tests nothing
    // Until this call the commands just lie in the window; the adapter model takes them here, and
    // its tail at 0x5E2 catches up with the driver's head at 0x5E0.
    pc::ServicePoint();
    EXPECT_EQ(pc::MemRead16(kSegment, 0x5E2), pc::MemRead16(kSegment, 0x5E0));   // all taken
    // DTR and RTS must rise together in a single call to the line.
    ASSERT_EQ(line.ModemLineCalls().size(), 1u);
    EXPECT_TRUE(line.ModemLineCalls()[0].dtr);
    EXPECT_TRUE(line.ModemLineCalls()[0].rts);
    ASSERT_EQ(line.Configurations().size(), 1u);
    EXPECT_EQ(line.Configurations()[0].rate, 9600u);
}

TEST_F(SerialDigiBoardTest, RateIsPostedAsItsTableIndex) {
    struct Case { uint16_t rate; uint8_t index; };
    // The indexes don't follow the order of the rates: 57600 is 0, 110 is 1 and 38400 is 18. A
    // computed index would therefore fail here.
    for (const Case c : {Case{134, 11}, Case{57600, 0}, Case{110, 1}, Case{38400, 18}, Case{50, 9}}) {
        SCOPED_TRACE(c.rate);
        Boot();
        Record();
        ASSERT_EQ(SerialOpenDigiBoard(kSegment, kPort, 0, c.rate, 0, 8, 1), 0);
        EXPECT_EQ(WindowWrites(0x602, 1), std::vector<uint8_t>{c.index});
        pc::ServicePoint();
        // The line object outlives each boot in this loop and gathers the settings of every case,
        // so the newest entry is the one to compare.
        EXPECT_EQ(line.Configurations().back().rate, c.rate);
        StopRecording();
        ResetSerialDriver();
    }
}

TEST_F(SerialDigiBoardTest, RateOutsideTheTableFailsAndPostsNothing) {
    Boot();
    Record();
    // The rate parameter has 16 bits: 115200 - 65536 = 49664, which has no entry in the table.
    EXPECT_EQ(SerialOpenDigiBoard(kSegment, kPort, 0, uint16_t(115200), 0, 8, 1), 3);   // 49664
    EXPECT_EQ(Count(Kind::MemWrite), 0u);
    // The failed open must leave the driver closed, so this text goes nowhere.
    SerialSendString("x");
    pc::ServicePoint();
    EXPECT_EQ(line.Received(), "");
}

TEST_F(SerialDigiBoardTest, LineFormatByte) {
    struct Case { int16_t parity, dataBits, stopBits; uint8_t format; int lineParity; };
    // The format byte is built like a UART's line control value. For 7 data bits, parity 2 and 2
    // stop bits it is 0x02 + 0x18 + 0x04 = 0x1E. Parity 1 gives 0x08 here, whereas the UART
    // interface turns its parity 1 into 0x18.
    for (const Case c : {Case{0, 8, 1, 0x03, 0}, Case{1, 8, 1, 0x0B, 1}, Case{2, 7, 2, 0x1E, 2}}) {
        SCOPED_TRACE(int(c.format));
        Boot();
        Record();
        ASSERT_EQ(SerialOpenDigiBoard(kSegment, kPort, 0, 2400, c.parity, c.dataBits, c.stopBits), 0);
        EXPECT_EQ(WindowWrites(0x603, 1), std::vector<uint8_t>{c.format});
        pc::ServicePoint();
        const pc::LineSettings s = line.Configurations().back();
        EXPECT_EQ(s.dataBits, c.dataBits);
        EXPECT_EQ(s.stopBits, c.stopBits);
        EXPECT_EQ(s.parity, c.lineParity);
        StopRecording();
        ResetSerialDriver();
    }
}

TEST_F(SerialDigiBoardTest, FullCommandQueueWritesTheCommandButLeavesTheHead) {
    Boot();
    // The processor is stopped before the queue words are altered, or the model could take
    // commands from a queue the test has made up.
    Board()->HoldProcessor(true);
    pc::MemWrite16(kSegment, 0x5E0, 0x7FC);   // head at the last slot ...
    pc::MemWrite16(kSegment, 0x5E2, 0x600);   // ... four bytes behind the tail after wrapping
    Record();
    // Slots are four bytes from 0x600 to 0x7FC. Moving the head on from 0x7FC would wrap it to
    // 0x600 and make it equal to the tail, which means empty, so the driver has to treat this
    // state as full.
    EXPECT_EQ(SerialOpenDigiBoard(kSegment, kPort, 2, 2400, 0, 8, 1), 3);
    // The first command does reach its slot, but with the head unmoved the adapter has no sign of
    // it. Index 6 stands for 2400.
    EXPECT_EQ(WindowWrites(0x7FC, 4), (std::vector<uint8_t>{0x17, 2, 6, 0x03}));
    EXPECT_TRUE(WindowWrites(0x5E0, 2).empty());
    EXPECT_EQ(pc::MemRead16(kSegment, 0x5E0), 0x7FC);
    SerialSendString("closed");
    // The range runs from 0x1000 up to 0x8000, where the channels' data would go; a driver left
    // closed writes none.
    EXPECT_TRUE(WindowWrites(0x1000, 0x7000).empty());
}

TEST_F(SerialDigiBoardTest, TextReachesTheLineByteForByteOnEveryBank) {
    for (int16_t channel : {int16_t(0), int16_t(5)}) {   // buffers in bank 1 and in bank 2
        SCOPED_TRACE(channel);
        Open(channel);
        // The length is given because the text contains a zero byte, at which a plain literal
        // would end.
        const std::string text("Hi\xFF\x00\r\n", 6);
        SerialSendString(text);
        // The low eight bits are sent, so 0x1FF goes out as 0xFF.
        SerialSendByte(0x1FF);
        pc::ServicePoint();
        EXPECT_EQ(line.Received(), text + "\xFF");
        EXPECT_EQ(Board()->MappedBank(), channel < 4 ? 1 : 2);
        line.ClearReceived();
        ResetSerialDriver();
    }
}

TEST_F(SerialDigiBoardTest, BankIsRequestedThroughTheMailboxOnlyWhenNotMapped) {
    Open();
    Record();
    SerialSendByte('a');
    // The open left the bank unmapped, so the first send has to switch it, with two port writes
    // and a request for bank 1 in the mailbox.
    EXPECT_EQ(PortWrites(kPort), (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_EQ(WindowWrites(0x420, 2), (std::vector<uint8_t>{1, 1}));   // bankRequest, bankWanted
    // Recording again clears the list, so what follows counts the second send alone.
    Record();
    SerialSendByte('b');
    EXPECT_TRUE(PortWrites(kPort).empty());
    pc::ServicePoint();
    EXPECT_EQ(line.Received(), "ab");
}

TEST_F(SerialDigiBoardTest, BytesFromTheLineComeBackInOrder) {
    Open(6);
    EXPECT_EQ(SerialReceiveEmpty(), 1);
    line.AddInput(clock.Now(), std::string("ok\xFF\x00.", 5));
    pc::ServicePoint();
    EXPECT_EQ(SerialReceiveEmpty(), 0);
    EXPECT_EQ(SerialPeekInput(), 'o');
    EXPECT_EQ(ReceiveAll(), std::string("ok\xFF\x00.", 5));
    EXPECT_EQ(SerialReceiveEmpty(), 1);
    // Looking ahead at an empty buffer gives 0, the same as a waiting zero byte;
    // SerialReceiveEmpty tells the two apart.
    EXPECT_EQ(SerialPeekInput(), 0);
}

TEST_F(SerialDigiBoardTest, ReceiveBufferWrapsAtItsLimit) {
    Open();
    std::string bytes;
    // A period of 253 doesn't divide a power of two, so bytes repeated or lost by a whole buffer
    // would show up as a mismatch.
    for (int i = 0; i < 5000; ++i) bytes.push_back(char(i % 253));
    line.AddInput(clock.Now(), bytes);
    std::string got;
    // At 2400 bit/s the bytes take about 21 seconds along the line.
    for (int i = 0; i < 3000 && got.size() < bytes.size(); ++i) {
        LetTheLineDeliver(sim::Millis(10));
        got += ReceiveAll();
    }
    EXPECT_EQ(got, bytes);
}

TEST_F(SerialDigiBoardTest, EmptyMarkIsSetOnlyWhenTheLastEntryIsTaken) {
    Open();
    line.AddInput(clock.Now(), "ab");
    pc::ServicePoint();
    EXPECT_EQ(SerialReceiveByte(), 'a');
    // One entry is still waiting after 'a', so the mark has to stay clear until 'b' is taken.
    EXPECT_EQ(pc::MemRead8(kSegment, Block(0) + 0x20), 0x00);
    EXPECT_EQ(SerialReceiveByte(), 'b');
    EXPECT_EQ(pc::MemRead8(kSegment, Block(0) + 0x20), 0xFF);
}

TEST_F(SerialDigiBoardTest, EntryGivesOnlyItsFirstByte) {
    Open();
    SerialSendByte('.');   // maps the channel's bank
    pc::ServicePoint();
    Board()->HoldProcessor(true);
    // Play the adapter: two entries whose second bytes are not 0.
    const uint16_t head = pc::MemRead16(kSegment, Block(0) + 0x08);
    pc::MemWrite8(kSegment, head, 'Z');
    pc::MemWrite8(kSegment, uint16_t(head + 1), 0x7F);
    pc::MemWrite8(kSegment, uint16_t(head + 2), 0xFF);
    pc::MemWrite8(kSegment, uint16_t(head + 3), 0xFF);
    // The head moves after the entries are in place, by 4 for two entries of two bytes.
    pc::MemWrite16(kSegment, Block(0) + 0x08, uint16_t(head + 4));
    EXPECT_EQ(SerialPeekInput(), 'Z');
    EXPECT_EQ(SerialReceiveByte(), 'Z');
    EXPECT_EQ(SerialReceiveByte(), 0xFF);
    EXPECT_EQ(SerialReceiveByte(), -1);
}

TEST_F(SerialDigiBoardTest, FullTransmitBufferDropsTheByteAndKeepsTheHead) {
    Open();
    SerialSendByte('.');
    pc::ServicePoint();
    Board()->HoldProcessor(true);
    // One place stays free, since equal head and tail mean an empty buffer. The first '.' has
    // already been taken, so all 0x7FF places are open to the fill.
    const std::string fill(0x7FF, 'f');   // a buffer of 0x800 bytes holds 0x7FF
    SerialSendString(fill);
    const uint16_t head = pc::MemRead16(kSegment, Block(0));
    SerialSendByte('x');
    EXPECT_EQ(pc::MemRead16(kSegment, Block(0)), head);
    Board()->HoldProcessor(false);
    pc::ServicePoint();
    EXPECT_EQ(line.Received(), "." + fill);
}

TEST_F(SerialDigiBoardTest, LostCarrierCallsTheExit) {
    Open();
    // The hang-up counts from now, and both calls must notice it without a service point in
    // between.
    line.HangUpAt(clock.Now());
    EXPECT_THROW(SerialSendByte('A'), CarrierLost);
    EXPECT_THROW(SerialReceiveByte(), CarrierLost);
    pc::ServicePoint();
    EXPECT_EQ(line.Received(), "");
}

TEST_F(SerialDigiBoardTest, CloseTouchesNothing) {
    Open();
    Record();
    SerialClose();
    SerialClose();
    EXPECT_TRUE(accesses.empty());
    // This interface is polled: with no handler installed, there is no vector for the close to
    // give back.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(pc::DosGetVector(uint8_t(v)), nullptr);
    SerialSendByte('x');
    pc::ServicePoint();
    EXPECT_EQ(line.Received(), "");
}

// Nothing answers in the window: the open tests nothing and succeeds, the carrier reads as
// present (0xFF), every byte sent is dropped after the bank switch fails, nothing arrives.
TEST_F(SerialDigiBoardTest, DeadAdapterOpensAndStaysSilent) {
    Boot(false);
    ASSERT_EQ(SerialOpenDigiBoard(kSegment, kPort, 0, 2400, 0, 8, 1), 0);
    Record();
    SerialSendByte('A');
    // The bank switch waits out its mailbox: a bounded number of bus reads.
    EXPECT_GE(accesses.size(), 65536u);
    // The margin of 16 leaves room for the few accesses around the 65536 tries.
    EXPECT_LE(accesses.size(), 65536u + 16);
    EXPECT_EQ(SerialReceiveByte(), -1);
    EXPECT_EQ(SerialReceiveEmpty(), 1);
    EXPECT_EQ(SerialPeekInput(), 0);
    EXPECT_EQ(serialtest::carrierExits, 0);
}

}  // namespace
