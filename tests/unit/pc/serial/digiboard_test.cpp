// The DigiBoard model on its own: the window, the bank port and the adapter's processor.
#include <gtest/gtest.h>

#include <string>

#include "pc/serial/digiboard.h"
#include "support/sim.h"

namespace {

using namespace pc::digi;

// Drives the adapter model directly, without a booted machine, through the two things a host can
// reach: bytes in the shared memory window and signals on the bank port. Helpers play the host by
// posting four-byte commands into a ring and asking for memory banks. The adapter's side runs when
// Service is called, after which tests look at the window and at the scripted line behind it.
// Channel buffers lie in switchable banks, while the control area with the queue and channel
// blocks stays in reach as banks change.
class DigiBoardTest : public ::testing::Test {
protected:
    DigiBoardTest() : clock(sim::LocalTime(2026, 1, 1, 0, 0, 0)), line(clock), board(&line) {}

    // Words are stored low byte first, so they are put together from two byte reads, as SetWord
    // writes them.
    uint16_t Word(uint16_t offset) { return uint16_t(board.Read(offset) | (board.Read(offset + 1u) << 8)); }
    void SetWord(uint16_t offset, uint16_t value) {
        board.Write(offset, uint8_t(value & 0xFF));
        board.Write(offset + 1u, uint8_t(value >> 8));
    }
    static uint16_t Block(int channel) { return uint16_t(kChannelBlocks + kChannelBlockSize * channel); }
    // Posts a command as the host does.
    void Post(uint8_t code, uint8_t channel, uint8_t arg1, uint8_t arg2) {
        const uint16_t head = Word(kCmdHead);
        board.Write(head, code);
        board.Write(head + 1u, channel);
        board.Write(head + 2u, arg1);
        board.Write(head + 3u, arg2);
        uint16_t next = uint16_t(head + 4);
        // The limit is the last usable slot, not the end of the ring: from 0x7F8 the head moves to
        // 0x7FC, and from there 0x800 is too far and becomes 0x600. A full ring is not checked
        // for, so callers must not post more than it holds.
        if (next > Word(kCmdLimit)) next = Word(kCmdStart);
        // The head moves last, once the four bytes are in place, because it is what tells the
        // adapter that there is a command.
        SetWord(kCmdHead, next);
    }
    void MapBank(uint8_t bank) {
        board.Write(kBankRequest, 1);
        board.Write(kBankWanted, bank);
        // The request in memory has no effect until the port sees 0x00 followed by 0x80. The
        // Service call below then carries it out, along with whatever else is pending.
        board.Out(0x320, 0x00);
        board.Out(0x320, 0x80);
        board.Service();
    }

    // The order of these three matters: the line is built on the clock and the board on the line.
    sim::SimClock clock;
    sim::ScriptedLine line;
    pc::DigiBoard board;
};

TEST_F(DigiBoardTest, PowerOnLayout) {
    EXPECT_EQ(Word(kCmdStart), 0x600);
    EXPECT_EQ(Word(kCmdLimit), 0x7FC);
    EXPECT_EQ(Word(kCmdHead), Word(kCmdTail));
    EXPECT_EQ(board.In(0x320), 0);
    for (int ch = 0; ch < kChannels; ++ch) {
        const uint16_t b = Block(ch);
        // Channels 0 to 3 have their buffers in bank 1 and those from 4 up in bank 2, so a test
        // must map the right bank before touching buffer bytes.
        EXPECT_EQ(board.Read(b + BANK), ch < 4 ? 1 : 2);
        EXPECT_EQ(Word(b + TX_HEAD), Word(b + TX_START));
        EXPECT_EQ(Word(b + TX_TAIL), Word(b + TX_START));
        EXPECT_EQ(Word(b + RX_HEAD), Word(b + RX_START));
        EXPECT_GT(Word(b + TX_LIMIT), Word(b + TX_START));
        EXPECT_GT(Word(b + RX_LIMIT), Word(b + RX_START));
        EXPECT_LE(Word(b + RX_LIMIT), kWindowSize);
    }
    // The channel blocks end where the command queue's fields begin.
    EXPECT_EQ(Block(kChannels), kCmdHead);
}

TEST_F(DigiBoardTest, BankRequestIsCarriedOutOnTheSignal) {
    board.Write(kBankRequest, 1);
    board.Write(kBankWanted, 2);
    board.Service();
    EXPECT_EQ(board.In(0x320), 0);   // posted, not signalled
    board.Out(0x320, 0x00);
    board.Out(0x320, 0x80);
    board.Service();
    EXPECT_EQ(board.In(0x320), 2);
    // The adapter clears the request byte when it is done, which is how a host can tell.
    EXPECT_EQ(board.Read(kBankRequest), 0);
}

TEST_F(DigiBoardTest, BanksAreSeparateAndTheControlAreaIsSeenInEach) {
    MapBank(1);
    board.Write(0x2000, 0x11);
    MapBank(2);
    EXPECT_EQ(board.Read(0x2000), 0x00);
    board.Write(0x2000, 0x22);
    EXPECT_EQ(Word(kCmdStart), 0x600);
    MapBank(1);
    EXPECT_EQ(board.Read(0x2000), 0x11);
    MapBank(9);   // no memory there: a floating bus
    EXPECT_EQ(board.Read(0x2000), 0xFF);
}

TEST_F(DigiBoardTest, CommandsSetTheLineAndTheModemLines) {
    Post(0x17, 0, 11, 0x1E);   // 134 bit/s, 7 bits, even parity, 2 stop bits
    Post(0x1B, 0, 0x0E, 0);    // taken, ignored
    Post(0x19, 0, 0x03, 0x00);
    // The first argument raises lines and the second drops them, with bit 0 for DTR and bit 1 for
    // RTS. The command before raised both; this one drops RTS and leaves DTR up.
    Post(0x19, 0, 0x00, 0x02);
    board.Service();
    EXPECT_EQ(Word(kCmdTail), Word(kCmdHead));
    ASSERT_EQ(line.Configurations().size(), 1u);
    EXPECT_EQ(line.Configurations()[0].rate, 134u);
    EXPECT_EQ(line.Configurations()[0].dataBits, 7);
    EXPECT_EQ(line.Configurations()[0].parity, 2);
    EXPECT_EQ(line.Configurations()[0].stopBits, 2);
    ASSERT_EQ(line.ModemLineCalls().size(), 2u);
    EXPECT_TRUE(line.ModemLineCalls()[0].dtr && line.ModemLineCalls()[0].rts);
    EXPECT_TRUE(line.ModemLineCalls()[1].dtr && !line.ModemLineCalls()[1].rts);
}

TEST_F(DigiBoardTest, CommandQueueWrapsAtItsLimit) {
    // Head and tail start at the last slot, which is an empty queue. The first command fills 0x7FC
    // and wraps the head to 0x600, the second fills 0x600, and reading both leaves the tail at
    // 0x604.
    SetWord(kCmdHead, 0x7FC);
    SetWord(kCmdTail, 0x7FC);
    Post(0x17, 1, 8, 0x03);
    EXPECT_EQ(Word(kCmdHead), 0x600);
    Post(0x17, 1, 0, 0x03);
    board.Service();
    EXPECT_EQ(Word(kCmdTail), 0x604);
    ASSERT_EQ(line.Configurations().size(), 2u);
    EXPECT_EQ(line.Configurations()[0].rate, 9600u);
    EXPECT_EQ(line.Configurations()[1].rate, 57600u);
}

TEST_F(DigiBoardTest, TransmitBufferGoesToTheLineAcrossItsEnd) {
    const uint16_t b = Block(0);
    const uint16_t start = Word(b + TX_START), limit = Word(b + TX_LIMIT);
    Post(0x19, 0, 0x03, 0x00);
    // The buffer of channel 0 is in bank 1. The Service call inside MapBank also carries out the
    // posted command, so the modem lines are up before any data is queued.
    MapBank(1);
    // Host positions near the end of the buffer.
    SetWord(b + TX_HEAD, uint16_t(limit - 1));
    SetWord(b + TX_TAIL, uint16_t(limit - 1));
    uint16_t head = uint16_t(limit - 1);
    for (char c : std::string("wrap\xFF")) {
        board.Write(head, uint8_t(c));
        // The transmit limit is itself a usable position. Here w and r go to limit - 1 and limit,
        // and a, p and 0xFF to the first three places from the start, so the head ends at start +
        // 3.
        head = uint16_t(head + 1 > limit ? start : head + 1);
    }
    SetWord(b + TX_HEAD, head);
    board.Service();
    EXPECT_EQ(line.Received(), "wrap\xFF");
    EXPECT_EQ(Word(b + TX_TAIL), head);
}

TEST_F(DigiBoardTest, ReceivesIntoTwoByteEntriesOnlyOnChannelsWithDtr) {
    line.AddInput(clock.Now(), "hi");
    board.Service();
    EXPECT_EQ(line.InputPending(), 2u);   // no channel listens yet
    Post(0x19, 5, 0x03, 0x00);
    board.Service();
    const uint16_t b = Block(5);
    const uint16_t start = Word(b + RX_START);
    // Two characters at two bytes each move the head by 4.
    EXPECT_EQ(Word(b + RX_HEAD), start + 4);
    EXPECT_EQ(Word(Block(4) + RX_HEAD), Word(Block(4) + RX_START));   // other channels untouched
    MapBank(2);
    EXPECT_EQ(board.Read(start), 'h');
    EXPECT_EQ(board.Read(start + 1u), 0);
    EXPECT_EQ(board.Read(start + 2u), 'i');
}

TEST_F(DigiBoardTest, FullReceiveBufferLeavesTheRestInTheLine) {
    Post(0x19, 0, 0x01, 0x00);
    const uint16_t b = Block(0);
    // The buffer has this many two-byte entries and one is kept empty, so entries - 1 characters
    // are taken. Of entries + 10 that leaves 11 in the line.
    const size_t entries = (Word(b + RX_LIMIT) - Word(b + RX_START)) / 2;
    line.AddInput(clock.Now(), std::string(entries + 10, 'z'));
    for (int i = 0; i < 100; ++i) board.Service();
    EXPECT_EQ(line.InputPending(), 11u);   // one entry always stays free
    // Plays a host that has read 11 entries, which makes room for exactly the 11 characters still
    // waiting.
    SetWord(b + RX_TAIL, uint16_t(Word(b + RX_START) + 2 * 11));
    board.Service();
    EXPECT_EQ(line.InputPending(), 0u);
}

TEST_F(DigiBoardTest, ModemStatusCarriesTheCarrier) {
    Post(0x19, 2, 0x03, 0x00);
    board.Service();
    EXPECT_EQ(board.Read(Block(2) + MODEM_STATUS) & MODEM_DCD, MODEM_DCD);
    line.HangUpAt(clock.Now());
    // The status byte in the window changes when the adapter runs, not at the moment the line
    // drops.
    board.Service();
    EXPECT_EQ(board.Read(Block(2) + MODEM_STATUS) & MODEM_DCD, 0);
}

TEST_F(DigiBoardTest, HeldProcessorDoesNothing) {
    board.HoldProcessor(true);
    Post(0x17, 0, 8, 0x03);
    board.Service();
    // A held processor leaves the command in the queue, so nothing is lost and it is carried out
    // after the release.
    EXPECT_NE(Word(kCmdTail), Word(kCmdHead));
    board.HoldProcessor(false);
    board.Service();
    EXPECT_EQ(Word(kCmdTail), Word(kCmdHead));
}

}  // namespace

namespace {

// Positions the host wrote outside their areas must not make the adapter read beyond its
// memory, nor send another bank's bytes to the caller.
TEST_F(DigiBoardTest, PositionsOutsideTheirAreasAreIgnored) {
    // One channel from each bank. Head and tail differ after the writes below, which would
    // normally mean data to send, but a tail of 0xFFFF lies outside the buffer and nothing may go
    // out.
    for (int channel : {0, 4}) {
        Post(0x19, uint8_t(channel), 0x03, 0x00);
        board.Service();
        const uint16_t b = Block(channel);
        SetWord(b + TX_HEAD, Word(b + TX_START));
        SetWord(b + TX_TAIL, 0xFFFF);
        board.Service();
        EXPECT_EQ(line.Received(), "") << "channel " << channel;
    }
    // The tail is spoiled while the head stays valid, so the next Post still writes into a proper
    // slot.
    SetWord(kCmdTail, 0xFFFE);
    board.Service();
    Post(0x19, 0, 0x00, 0x03);   // the queue works on from its head
    board.Service();
    EXPECT_EQ(line.Received(), "");
}

}  // namespace
