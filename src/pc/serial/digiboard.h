// A DigiBoard intelligent multi-port adapter of the stand-in PC: a 32 KiB memory window shared
// with the adapter's processor, an I/O port for bank switching, and eight channels that all
// work the one caller's line. The adapter's processor runs at service points.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/backends.h"
#include "pc/bus.h"
#include "pc/serial/line_receiver.h"
#include "pc/serial/modem_look.h"

namespace pc {

namespace digi {
constexpr uint32_t kWindowSize = 0x8000;
// The first 4 KiB of the window are the adapter's control area, the same whatever bank is
// mapped; the rest shows the mapped bank of buffer memory.
constexpr uint16_t kControlSize = 0x1000;
constexpr uint16_t kBankSize = uint16_t(kWindowSize - kControlSize);
constexpr int kBanks = 4;          // bank 0 is mapped at power-on; the buffers are in 1 and 2
constexpr int kChannels = 8;

// Control area.
constexpr uint16_t kBankRequest = 0x420;   // host sets 1, adapter clears
constexpr uint16_t kBankWanted = 0x421;
constexpr uint16_t kChannelBlocks = 0x460;
constexpr uint16_t kChannelBlockSize = 0x30;
constexpr uint16_t kCmdHead = 0x5E0;
constexpr uint16_t kCmdTail = 0x5E2;
constexpr uint16_t kCmdStart = 0x5E4;
constexpr uint16_t kCmdLimit = 0x5E6;
constexpr uint16_t kCommandArea = 0x600;        // first command slot
constexpr uint16_t kCommandAreaLast = 0x7FC;    // last command slot (a command is 4 bytes)
constexpr uint16_t kCommandSize = 4;

// Channel block fields.
constexpr uint16_t TX_HEAD = 0x00;
constexpr uint16_t TX_TAIL = 0x02;
constexpr uint16_t TX_START = 0x04;
constexpr uint16_t TX_LIMIT = 0x06;    // last offset of the buffer
constexpr uint16_t RX_HEAD = 0x08;
constexpr uint16_t RX_TAIL = 0x0A;
constexpr uint16_t RX_START = 0x0C;
constexpr uint16_t RX_LIMIT = 0x0E;    // a position at or beyond it continues at RX_START
constexpr uint16_t BANK = 0x18;
constexpr uint16_t RX_EMPTY_MARK = 0x20;
constexpr uint16_t MODEM_STATUS = 0x24;

constexpr uint8_t MODEM_CTS = 0x10;
constexpr uint8_t MODEM_DSR = 0x20;
constexpr uint8_t MODEM_DCD = 0x80;

// Commands the adapter acts on (the others are taken and ignored).
constexpr uint8_t CMD_SET_RATE_AND_FORMAT = 0x17;   // rate index, line-format byte
constexpr uint8_t CMD_MODEM_LINES = 0x19;           // lines to raise, lines to lower
constexpr uint8_t MODEM_LINE_DTR = 0x01;
constexpr uint8_t MODEM_LINE_RTS = 0x02;

// The I/O port: bits 0-3 of a read give the mapped bank; a write with bit 7 set after one with
// bit 7 clear has the adapter carry out a posted bank request.
constexpr uint8_t PORT_BANK_MASK = 0x0F;
constexpr uint8_t PORT_SIGNAL = 0x80;

// Where channel n keeps its buffers: banks 1 and 2, four channels each.
constexpr uint16_t kChannelBuffers = kControlSize;
constexpr uint16_t kChannelBufferStride = 0x1800;
constexpr uint16_t kTxBufferSize = 0x800;
constexpr uint16_t kRxBufferSize = 0x1000;   // 2,048 two-byte entries
}  // namespace digi

class DigiBoard : public MemoryDevice, public PortDevice {
public:
    explicit DigiBoard(Line* line);

    // The memory window.
    uint8_t Read(uint32_t offset) override;
    void Write(uint32_t offset, uint8_t value) override;
    // The I/O port.
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

    // The adapter's processor at a service point: bank request, commands, the channels'
    // transmit and receive buffers, modem status.
    void Service();
    void FlushLine();
    // Whether bytes were handed to the line since its last flush.
    bool OutputHeld() const { return unflushed_; }

    // Tests: a held processor does nothing at service points (an adapter busy elsewhere).
    void HoldProcessor(bool hold);
    uint8_t MappedBank() const { return mappedBank_; }

private:
    struct ChannelLayout {
        uint8_t bank;
        uint16_t txStart, txLimit, rxStart, rxLimit;
    };
    static ChannelLayout Layout(int channel);
    static uint16_t Block(int channel) { return uint16_t(digi::kChannelBlocks + digi::kChannelBlockSize * channel); }
    static bool IsModemStatusField(uint32_t offset);
    uint16_t ControlWord(uint16_t offset) const;
    void SetControlWord(uint16_t offset, uint16_t value);
    uint8_t& BufferByte(uint8_t bank, uint16_t offset);

    void CarryOutBankRequest();
    void TakeCommands();
    void RunCommand(uint8_t code, uint8_t channel, uint8_t arg1, uint8_t arg2);
    void Transmit(int channel);
    // Free receive entries of a listening channel; -1 when it does not listen.
    int ReceiveRoom(int channel) const;
    void Receive();
    void UpdateModemStatus();

    Line* line_;
    LineReceiver receiver_;
    ModemLook modem_;
    std::array<uint8_t, digi::kControlSize> control_{};
    std::vector<uint8_t> banks_;   // kBanks banks of kBankSize bytes, made at the first use
    uint8_t mappedBank_ = 0;
    uint8_t lastPortWrite_ = 0;
    bool bankSignal_ = false;
    std::array<uint8_t, digi::kChannels> modemLines_{};   // MODEM_LINE_DTR | MODEM_LINE_RTS
    bool held_ = false;
    bool statusDue_ = false;   // the processor ran with a DTR raised since the status was written
    bool unflushed_ = false;
};

}  // namespace pc
