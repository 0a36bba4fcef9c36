// The extended serial BIOS model: a receive buffer filled from the line when a function looks
// at it, sends handed straight to the line.
#include "pc/serial/extended_serial_bios.h"

#include <cassert>

#include "pc/machine.h"

namespace pc {

using namespace ebios;

namespace {

// Function 0x04's rate codes: 0x00 to 0x08 as published, 0x09 and up the extended ones.
constexpr uint32_t kExtendedRates[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr size_t kExtendedRateCount = sizeof(kExtendedRates) / sizeof(kExtendedRates[0]);
// Function 0x00's rate field (AL bits 5-7).
constexpr uint32_t kInitRates[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};

}  // namespace

void ExtendedSerialBios::Handle(Regs& regs, void* context) { static_cast<ExtendedSerialBios*>(context)->Call(regs); }

// 0x00: the published set-up: AL bits 5-7 the rate, bit 3 parity on and bit 4 even, bit 2 two
// stop bits, bits 0-1 the word length - 5.
void ExtendedSerialBios::Init(Regs& regs) {
    const uint8_t al = regs.al();
    const int parity = (al & 0x08) ? ((al & 0x10) ? 2 : 1) : 0;
    Configure(kInitRates[al >> 5], (al & 0x03) + 5, parity, (al & 0x04) ? 2 : 1);
    regs.set_ah(LineStatus());
    regs.set_al(ModemStatus());
}

// 0x01: one byte to the line.
void ExtendedSerialBios::Send(Regs& regs) {
    // Clear-to-send low is the time-out: the byte is not taken.
    if (!modem_.ClearToSend()) {
        regs.set_ah(LINE_TIMEOUT | LineStatus());
        return;
    }
    const uint8_t byte = regs.al();
    line_->Write(&byte, 1);
    unflushed_ = true;
    regs.set_ah(LineStatus());
}

// 0x02 and 0xFC: the next byte received.
void ExtendedSerialBios::Receive(Regs& regs) {
    // Function 0x02 answers as 0xFC does: with nothing waiting it reports the time-out at
    // once instead of waiting out a BIOS time-out first. The serial driver never calls it
    // (it polls with 0x0A and 0xFC), and how long a BIOS waits is that BIOS's own setting,
    // which nothing here is given; the caller sees the same answer either way.
    PullFromLine();
    if (received_.empty()) {
        regs.set_ah(LINE_TIMEOUT | LineStatus());
        return;
    }
    regs.set_al(received_.front());
    received_.pop_front();
    regs.set_ah(LineStatus() & uint8_t(~LINE_TIMEOUT));
}

// 0x03: line and modem status.
void ExtendedSerialBios::Status(Regs& regs) {
    regs.set_ah(LineStatus());
    regs.set_al(ModemStatus());
}

// 0x04: the extended set-up, with the extended rate codes.
void ExtendedSerialBios::ExtendedInit(Regs& regs) {
    const uint8_t code = regs.cl();
    const int parity = regs.bh() == 1 ? 1 : regs.bh() == 2 ? 2 : 0;
    if (code < kExtendedRateCount) {
        Configure(kExtendedRates[code], (regs.ch() & 0x03) + 5, parity, regs.bl() ? 2 : 1);
    }
    regs.set_ah(LineStatus());
    regs.set_al(ModemStatus());
}

// 0x05: the modem control register read (AL 0) or written (AL 1).
void ExtendedSerialBios::ModemControl(Regs& regs) {
    if (regs.al() == 1) {
        const uint8_t before = modemControl_;
        modemControl_ = regs.bl() & 0x1F;
        if ((before ^ modemControl_) & 0x03) line_->SetModemLines(modemControl_ & 0x01, modemControl_ & 0x02);
    } else {
        regs.set_bl(modemControl_);
    }
    regs.set_ah(LineStatus());
    regs.set_al(ModemStatus());
}

// 0x06 and 0xF4: the presence tests.
void ExtendedSerialBios::Presence(Regs& regs) { regs.ax = kPresenceAnswer; }

// 0x08: the next byte without taking it.
void ExtendedSerialBios::LookAhead(Regs& regs) {
    PullFromLine();
    if (received_.empty()) {
        regs.set_ah(0xFF);
    } else {
        regs.set_ah(0x00);
        regs.set_al(received_.front());
    }
}

// 0x0A: how many bytes wait.
void ExtendedSerialBios::CountWaiting(Regs& regs) {
    PullFromLine();
    regs.ax = uint16_t(received_.size());
}

// 0x09, 0x1E, 0x20 and 0xFB: accepted; the line has no output queue to purge, no flow control
// to switch and no time-outs to set.
void ExtendedSerialBios::Accept(Regs& regs) { regs.ax = 0; }

void ExtendedSerialBios::Call(Regs& regs) {
    struct Function {
        uint8_t number;
        void (ExtendedSerialBios::*run)(Regs&);
    };
    static constexpr Function kFunctions[] = {
        {INIT, &ExtendedSerialBios::Init},
        {SEND, &ExtendedSerialBios::Send},
        {RECEIVE_WAIT, &ExtendedSerialBios::Receive},
        {STATUS, &ExtendedSerialBios::Status},
        {EXTENDED_INIT, &ExtendedSerialBios::ExtendedInit},
        {MODEM_CONTROL, &ExtendedSerialBios::ModemControl},
        {PRESENCE, &ExtendedSerialBios::Presence},
        {LOOK_AHEAD, &ExtendedSerialBios::LookAhead},
        {PURGE_OUTPUT, &ExtendedSerialBios::Accept},
        {COUNT_WAITING, &ExtendedSerialBios::CountWaiting},
        {FLOW_CONTROL, &ExtendedSerialBios::Accept},
        {SET_OPTIONS, &ExtendedSerialBios::Accept},
        {SECOND_PRESENCE, &ExtendedSerialBios::Presence},
        {SET_TIMEOUTS, &ExtendedSerialBios::Accept},
        {RECEIVE_NO_WAIT, &ExtendedSerialBios::Receive},
    };
    for (const Function& function : kFunctions) {
        if (function.number == regs.ah()) {
            (this->*function.run)(regs);
            return;
        }
    }
    // Functions this BIOS does not have leave the registers as they are.
}

void ExtendedSerialBios::FlushLine() {
    if (!unflushed_) return;
    unflushed_ = false;
    line_->Flush();
}

void ExtendedSerialBios::PullFromLine() {
    uint8_t incoming[256];
    while (received_.size() < kReceiveBufferSize) {
        const size_t room = std::min(sizeof incoming, kReceiveBufferSize - received_.size());
        const size_t n = receiver_.Take(incoming, room);
        if (n == 0) break;
        assert(n <= room);
        received_.insert(received_.end(), incoming, incoming + n);
    }
    assert(received_.size() <= kReceiveBufferSize);
}

uint8_t ExtendedSerialBios::LineStatus() {
    uint8_t status = LINE_THR_EMPTY | LINE_TRANSMITTER_EMPTY;
    if (!received_.empty()) status |= LINE_DATA_READY;
    return status;
}

uint8_t ExtendedSerialBios::ModemStatus() {
    uint8_t status = 0;
    if (modem_.ClearToSend()) status |= MODEM_CTS;
    if (modem_.Carrier()) status |= MODEM_DSR | MODEM_DCD;
    return status;
}

void ExtendedSerialBios::Configure(uint32_t rate, int dataBits, int parity, int stopBits) {
    LineSettings settings;
    settings.rate = rate;
    settings.dataBits = dataBits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    line_->Configure(settings);
    receiver_.SetLineSettings(settings);
}

}  // namespace pc
