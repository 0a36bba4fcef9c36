// The "DIGIBOARD" interface: an intelligent adapter worked through its shared memory window,
// its I/O port and its command queue. All positions are 16-bit window offsets.
#include "drivers/serial.h"
#include "drivers/serial_state.h"
#include "pc/bus.h"
#include "pc/interrupts.h"

namespace drivers {
namespace {

// The window's control area. The driver keeps its own copy of the card's layout, as a driver has
// its own header for the card: a test against the adapter model then catches an offset that
// either side got wrong.
constexpr uint16_t kBankRequest = 0x420;
constexpr uint16_t kBankWanted = 0x421;
constexpr uint16_t kChannelBlocks = 0x460;
constexpr uint16_t kChannelBlockSize = 0x30;
constexpr uint16_t kCmdHead = 0x5E0;
constexpr uint16_t kCmdTail = 0x5E2;
constexpr uint16_t kCmdStart = 0x5E4;
constexpr uint16_t kCmdLimit = 0x5E6;

// A channel block.
constexpr uint16_t TX_HEAD = 0x00, TX_TAIL = 0x02, TX_START = 0x04, TX_LIMIT = 0x06;
constexpr uint16_t RX_HEAD = 0x08, RX_TAIL = 0x0A, RX_START = 0x0C, RX_LIMIT = 0x0E;
constexpr uint16_t BANK = 0x18, RX_EMPTY_MARK = 0x20, MODEM_STATUS = 0x24;

constexpr uint8_t kPortBankMask = 0x0F;
constexpr uint32_t kTries = 65536;
// A stable read that never settles gives its last value after this many reads.
constexpr uint32_t kStableReadTries = 65536;

// The adapter's rate table, searched from index 0.
constexpr uint16_t kRateTable[] = {57600, 110,  150,  300,  600,  1200, 2400, 4800, 9600, 50,
                                   75,    134,  200,  1800, 2000, 3600, 7200, 19200, 38400};

struct OpenCommand {
    uint8_t code, arg1, arg2;
};

int RateIndex(uint16_t rate) {
    for (size_t i = 0; i < sizeof kRateTable / sizeof kRateTable[0]; ++i) {
        if (kRateTable[i] == rate) return int(i);
    }
    return -1;
}

uint8_t LineFormat(int16_t parity, int16_t dataBits, int16_t stopBits) {
    int format = dataBits - 5;
    if (stopBits == 2) format += 0x04;
    if (parity == 1) format += 0x08;
    if (parity == 2) format += 0x18;
    return uint8_t(format);
}

uint16_t Window() { return SerialState().digiWindowSegment; }
uint16_t Field(uint16_t offset) { return uint16_t(SerialState().digiChannel + offset); }

// Reads a position the adapter writes until two reads in a row agree.
uint16_t StableRead(uint16_t offset) {
    uint16_t value = pc::MemRead16(Window(), offset);
    for (uint32_t n = 0; n < kStableReadTries; ++n) {
        const uint16_t again = pc::MemRead16(Window(), offset);
        if (again == value) break;
        value = again;
    }
    return value;
}

int16_t PostDigiBoardCommand(uint8_t code, uint8_t arg1, uint8_t arg2) {
    const uint16_t seg = Window();
    const uint16_t head = pc::MemRead16(seg, kCmdHead);
    pc::MemWrite8(seg, head, code);
    pc::MemWrite8(seg, uint16_t(head + 1), uint8_t(SerialState().portNumber & 0xFF));
    pc::MemWrite8(seg, uint16_t(head + 2), arg1);
    pc::MemWrite8(seg, uint16_t(head + 3), arg2);
    uint16_t next = uint16_t(head + 4);
    if (next > pc::MemRead16(seg, kCmdLimit)) next = pc::MemRead16(seg, kCmdStart);
    if (next == pc::MemRead16(seg, kCmdTail)) return 1;   // full: the command is not posted
    pc::MemWrite16(seg, kCmdHead, next);
    return 0;
}

bool SelectDigiBoardBank() {
    const SerialDriverState& s = SerialState();
    const uint16_t seg = Window();
    const uint8_t bank = pc::MemRead8(seg, Field(BANK));
    if ((pc::PortIn(s.digiIoPort) & kPortBankMask) == bank) return true;
    // The request mailbox has one slot: wait until the adapter has emptied it.
    uint32_t tries = 1;
    while (pc::MemRead8(seg, kBankRequest) != 0) {
        if (tries++ >= kTries) return false;
    }
    pc::MemWrite8(seg, kBankRequest, 1);
    pc::MemWrite8(seg, kBankWanted, bank);
    pc::PortOut(s.digiIoPort, 0x00);
    pc::PortOut(s.digiIoPort, 0x80);
    for (uint32_t n = 0; n < kTries; ++n) {
        if ((pc::PortIn(s.digiIoPort) & kPortBankMask) == bank) return true;
    }
    return false;
}

}  // namespace

int16_t SerialOpenDigiBoard(uint16_t windowSegment, uint16_t ioPort, int16_t channel, uint16_t rate,
                            int16_t parity, int16_t dataBits, int16_t stopBits) {
    SerialDriverState& s = SerialState();
    s.interfaceType = InterfaceType::Uart;
    s.digiWindowSegment = windowSegment;
    s.digiIoPort = ioPort;
    s.portNumber = channel;

    const int index = RateIndex(rate);
    if (index < 0) return 3;
    const OpenCommand commands[] = {
        {0x17, uint8_t(index), LineFormat(parity, dataBits, stopBits)},   // rate and line format
        {0x1B, 0x0E, 0x00},
        {0x19, 0x03, 0x00},   // raise DTR and RTS, lower nothing
        {0x10, 0x00, 0x10},
        {0x11, 0x80, 0x1B},
    };
    for (const OpenCommand& c : commands) {
        if (PostDigiBoardCommand(c.code, c.arg1, c.arg2) != 0) return 3;
    }
    s.digiChannel = uint16_t(kChannelBlocks + kChannelBlockSize * channel);
    s.interfaceType = InterfaceType::DigiBoard;
    ++s.isOpen;
    return 0;
}

uint8_t DigiModemStatus() { return pc::MemRead8(Window(), Field(MODEM_STATUS)); }

void DigiSendByte(uint8_t value, SendBudget&) {
    if (!SelectDigiBoardBank()) return;   // dropped
    const uint16_t seg = Window();
    const uint16_t head = pc::MemRead16(seg, Field(TX_HEAD));
    pc::MemWrite8(seg, head, value);
    uint16_t next = uint16_t(head + 1);
    if (next > pc::MemRead16(seg, Field(TX_LIMIT))) next = pc::MemRead16(seg, Field(TX_START));
    // A full buffer: look again, 65,536 more times at most, then the byte is dropped.
    uint16_t tail = StableRead(Field(TX_TAIL));
    for (uint32_t n = 0; tail == next && n < kTries; ++n) tail = StableRead(Field(TX_TAIL));
    if (tail == next) return;
    pc::MemWrite16(seg, Field(TX_HEAD), next);
}

int16_t DigiReceiveByte() {
    const uint16_t seg = Window();
    const uint16_t waitingHead = StableRead(Field(RX_HEAD));
    const uint16_t tail = pc::MemRead16(seg, Field(RX_TAIL));
    if (waitingHead == tail) return -1;
    if (!SelectDigiBoardBank()) return -1;
    const uint8_t byte = pc::MemRead8(seg, tail);   // the entry's second byte is not used
    uint16_t next = uint16_t(tail + 2);
    if (next >= pc::MemRead16(seg, Field(RX_LIMIT))) next = pc::MemRead16(seg, Field(RX_START));
    const uint16_t head = StableRead(Field(RX_HEAD));
    pc::DisableInterrupts();
    if (next == head) pc::MemWrite8(seg, Field(RX_EMPTY_MARK), 0xFF);
    pc::MemWrite16(seg, Field(RX_TAIL), next);
    pc::EnableInterrupts();
    return byte;
}

int16_t DigiLookAhead() {
    const uint16_t seg = Window();
    const uint16_t head = StableRead(Field(RX_HEAD));
    const uint16_t tail = pc::MemRead16(seg, Field(RX_TAIL));
    if (head == tail) return 0;
    if (!SelectDigiBoardBank()) return 0;
    return pc::MemRead8(seg, tail);
}

int16_t DigiReceiveEmpty() {
    const uint16_t head = StableRead(Field(RX_HEAD));
    return head == pc::MemRead16(Window(), Field(RX_TAIL)) ? 1 : 0;
}

}  // namespace drivers
