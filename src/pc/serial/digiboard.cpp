// The DigiBoard model: the shared window as the host sees it, and the adapter's processor that
// works the control area and the channel buffers between the host's accesses.
#include "pc/serial/digiboard.h"
#include "pc/machine.h"

#include <algorithm>
#include <cassert>

namespace pc {

using namespace digi;

namespace {

// The adapter's rate table: command 0x17 names a rate by its index.
constexpr uint32_t kRateTable[] = {57600, 110,  150,  300,  600,  1200, 2400, 4800, 9600, 50,
                                   75,    134,  200,  1800, 2000, 3600, 7200, 19200, 38400};
constexpr size_t kRateCount = sizeof(kRateTable) / sizeof(kRateTable[0]);

constexpr size_t kMaxPullPerService = 256;

// The line-format byte has the 8250 line-control layout.
LineSettings DecodeFormat(uint32_t rate, uint8_t format) {
    LineSettings s;
    s.rate = rate;
    s.dataBits = (format & 0x03) + 5;
    s.stopBits = (format & 0x04) ? 2 : 1;
    s.parity = (format & 0x08) ? ((format & 0x10) ? 2 : 1) : 0;
    return s;
}

}  // namespace

DigiBoard::DigiBoard(Line* line) : line_(line), receiver_(line), modem_(line) {
    SetControlWord(kCmdHead, kCommandArea);
    SetControlWord(kCmdTail, kCommandArea);
    SetControlWord(kCmdStart, kCommandArea);
    SetControlWord(kCmdLimit, kCommandAreaLast);
    for (int ch = 0; ch < kChannels; ++ch) {
        const ChannelLayout l = Layout(ch);
        const uint16_t b = Block(ch);
        SetControlWord(b + TX_HEAD, l.txStart);
        SetControlWord(b + TX_TAIL, l.txStart);
        SetControlWord(b + TX_START, l.txStart);
        SetControlWord(b + TX_LIMIT, l.txLimit);
        SetControlWord(b + RX_HEAD, l.rxStart);
        SetControlWord(b + RX_TAIL, l.rxStart);
        SetControlWord(b + RX_START, l.rxStart);
        SetControlWord(b + RX_LIMIT, l.rxLimit);
        control_[b + BANK] = l.bank;
    }
}

DigiBoard::ChannelLayout DigiBoard::Layout(int channel) {
    const uint16_t base = uint16_t(kChannelBuffers + kChannelBufferStride * (channel % 4));
    return ChannelLayout{uint8_t(1 + channel / 4), base, uint16_t(base + kTxBufferSize - 1),
                         uint16_t(base + kTxBufferSize), uint16_t(base + kTxBufferSize + kRxBufferSize)};
}

bool DigiBoard::IsModemStatusField(uint32_t offset) {
    if (offset < kChannelBlocks) return false;
    const uint32_t inBlock = offset - kChannelBlocks;
    return inBlock / kChannelBlockSize < uint32_t(kChannels) && inBlock % kChannelBlockSize == MODEM_STATUS;
}

uint16_t DigiBoard::ControlWord(uint16_t offset) const {
    return uint16_t(control_[offset] | (control_[offset + 1] << 8));
}

void DigiBoard::SetControlWord(uint16_t offset, uint16_t value) {
    control_[offset] = uint8_t(value & 0xFF);
    control_[offset + 1] = uint8_t(value >> 8);
}

uint8_t& DigiBoard::BufferByte(uint8_t bank, uint16_t offset) {
    // The banks' memory is made at its first use: a door on another interface never maps the
    // window, and a hundred kilobytes of zeros per door would be memory for nothing.
    if (banks_.empty()) banks_.assign(size_t(kBanks) * kBankSize, 0);
    return banks_[size_t(bank) * kBankSize + (offset - kControlSize)];
}

uint8_t DigiBoard::Read(uint32_t offset) {
    if (offset < kControlSize) {
        if (statusDue_ && !held_ && IsModemStatusField(offset)) {
            statusDue_ = false;
            UpdateModemStatus();
        }
        return control_[offset];
    }
    if (offset >= kWindowSize || mappedBank_ >= kBanks) return 0xFF;   // no memory there
    return BufferByte(mappedBank_, uint16_t(offset));
}

void DigiBoard::Write(uint32_t offset, uint8_t value) {
    if (offset < kControlSize) {
        control_[offset] = value;
    } else if (offset < kWindowSize && mappedBank_ < kBanks) {
        BufferByte(mappedBank_, uint16_t(offset)) = value;
    }
}

uint8_t DigiBoard::In(uint16_t) { return mappedBank_ & PORT_BANK_MASK; }

void DigiBoard::Out(uint16_t, uint8_t value) {
    if ((value & PORT_SIGNAL) && !(lastPortWrite_ & PORT_SIGNAL)) bankSignal_ = true;
    lastPortWrite_ = value;
}

void DigiBoard::Service() {
    if (held_) return;
    CarryOutBankRequest();
    TakeCommands();
    // A channel without DTR has no modem answering on it; until one is raised the adapter
    // leaves the line alone.
    bool anyRaised = false;
    for (uint8_t lines : modemLines_) anyRaised = anyRaised || (lines & MODEM_LINE_DTR);
    if (!anyRaised) {
        statusDue_ = false;   // without DTR the channels' status is left as it stands
        return;
    }
    // The modem status the adapter would write now is written when the host looks at it: the
    // look at the modem is a system call, and most passes never read the field.
    statusDue_ = true;
    for (int ch = 0; ch < kChannels; ++ch) Transmit(ch);
    Receive();
}

void DigiBoard::HoldProcessor(bool hold) {
    held_ = hold;
    NoteDeviceChange();
}

void DigiBoard::FlushLine() {
    if (!unflushed_) return;
    unflushed_ = false;
    line_->Flush();
}

void DigiBoard::CarryOutBankRequest() {
    if (!bankSignal_) return;
    bankSignal_ = false;
    if (control_[kBankRequest] == 0) return;
    mappedBank_ = control_[kBankWanted] & PORT_BANK_MASK;
    assert(mappedBank_ <= PORT_BANK_MASK);
    control_[kBankRequest] = 0;
}

void DigiBoard::TakeCommands() {
    const uint16_t head = ControlWord(kCmdHead);
    uint16_t tail = ControlWord(kCmdTail);
    if (tail < kCommandArea || tail > kCommandAreaLast) tail = head;
    // A head the host left outside the command area is never reached: at most one pass.
    for (int n = 0; tail != head && n < (kCommandAreaLast - kCommandArea) / kCommandSize + 1; ++n) {
        RunCommand(control_[tail], control_[tail + 1], control_[tail + 2], control_[tail + 3]);
        tail = uint16_t(tail + kCommandSize);
        if (tail > kCommandAreaLast) tail = kCommandArea;
    }
    SetControlWord(kCmdTail, tail);
}

void DigiBoard::RunCommand(uint8_t code, uint8_t channel, uint8_t arg1, uint8_t arg2) {
    if (channel >= kChannels) return;
    switch (code) {
    case CMD_SET_RATE_AND_FORMAT:
        if (arg1 < kRateCount) {
            const LineSettings settings = DecodeFormat(kRateTable[arg1], arg2);
            line_->Configure(settings);
            receiver_.SetLineSettings(settings);
        }
        break;
    case CMD_MODEM_LINES: {
        const uint8_t mask = MODEM_LINE_DTR | MODEM_LINE_RTS;
        const uint8_t before = modemLines_[channel];
        modemLines_[channel] = uint8_t(((before | arg1) & ~arg2) & mask);
        if (modemLines_[channel] != before) {
            line_->SetModemLines(modemLines_[channel] & MODEM_LINE_DTR, modemLines_[channel] & MODEM_LINE_RTS);
        }
        break;
    }
    default: break;   // flow control, break, interrupt options: nothing this model needs
    }
}

void DigiBoard::UpdateModemStatus() {
    uint8_t status = 0;
    if (modem_.Carrier()) status |= MODEM_DCD | MODEM_DSR;
    if (modem_.ClearToSend()) status |= MODEM_CTS;
    for (int ch = 0; ch < kChannels; ++ch) {
        control_[Block(ch) + MODEM_STATUS] = (modemLines_[ch] & MODEM_LINE_DTR) ? status : 0;
    }
}

void DigiBoard::Transmit(int channel) {
    const ChannelLayout l = Layout(channel);
    const uint16_t b = Block(channel);
    const uint16_t head = ControlWord(b + TX_HEAD);
    uint16_t tail = ControlWord(b + TX_TAIL);
    if (head == tail || head < l.txStart || head > l.txLimit || tail < l.txStart || tail > l.txLimit) return;
    std::vector<uint8_t> out;
    while (tail != head && out.size() < kTxBufferSize) {
        out.push_back(BufferByte(l.bank, tail));
        tail = uint16_t(tail + 1);
        if (tail > l.txLimit) tail = l.txStart;
    }
    assert(out.size() <= kTxBufferSize && tail >= l.txStart && tail <= l.txLimit);
    line_->Write(out.data(), out.size());
    unflushed_ = true;
    SetControlWord(b + TX_TAIL, tail);
}

int DigiBoard::ReceiveRoom(int channel) const {
    if (!(modemLines_[channel] & MODEM_LINE_DTR)) return -1;
    const ChannelLayout l = Layout(channel);
    const uint16_t b = Block(channel);
    const int head = ControlWord(b + RX_HEAD);
    const int tail = ControlWord(b + RX_TAIL);
    const int size = l.rxLimit - l.rxStart;
    auto valid = [&](int p) { return p >= l.rxStart && p < l.rxLimit && (p - l.rxStart) % 2 == 0; };
    if (!valid(head) || !valid(tail)) return -1;
    const int used = ((head - tail + size) % size) / 2;
    assert(used >= 0 && used < size / 2);   // one entry always stays free: head == tail is empty
    return size / 2 - 1 - used;
}

void DigiBoard::Receive() {
    // Every channel whose DTR is raised hears the line; the bytes go to each of them, as far as
    // the fullest one has room. What none has room for waits in the line.
    int room = int(kMaxPullPerService);
    bool anyListening = false;
    for (int ch = 0; ch < kChannels; ++ch) {
        const int r = ReceiveRoom(ch);
        if (r < 0) continue;
        room = std::min(room, r);
        anyListening = true;
    }
    if (!anyListening || room == 0) return;
    std::array<uint8_t, kMaxPullPerService> incoming{};
    const size_t n = receiver_.Take(incoming.data(), size_t(room));
    assert(n <= size_t(room));
    if (n == 0) return;
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ReceiveRoom(ch) < 0) continue;
        const ChannelLayout l = Layout(ch);
        const uint16_t b = Block(ch);
        uint16_t head = ControlWord(b + RX_HEAD);
        for (size_t i = 0; i < n; ++i) {
            BufferByte(l.bank, head) = incoming[i];
            BufferByte(l.bank, uint16_t(head + 1)) = 0;   // the second byte of an entry
            head = uint16_t(head + 2);
            if (head >= l.rxLimit) head = l.rxStart;
        }
        // The head stays on an entry of the channel's buffer, as ReceiveRoom found it.
        assert(head >= l.rxStart && head < l.rxLimit && (head - l.rxStart) % 2 == 0);
        SetControlWord(b + RX_HEAD, head);
    }
}

}  // namespace pc
