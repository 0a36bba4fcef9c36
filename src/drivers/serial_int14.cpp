// The "INT14/EBIOS" interface: the BIOS serial service as an extended serial BIOS offers it.
// Every call names the port in DX.
#include "drivers/serial.h"
#include "drivers/serial_state.h"
#include "pc/bios/bios.h"

namespace drivers {
namespace {

constexpr uint8_t kTimeout = 0x80;   // AH bit 7
constexpr uint32_t kSendTries = 65536;

struct RateCode {
    uint16_t rate;
    uint8_t code;
};
// Codes 0x02 to 0x08 are those of the published function 0x04; 0x09 and 0x0A the extended BIOS's.
constexpr RateCode kRateCodes[] = {{300, 0x02},   {1200, 0x04},  {2400, 0x05},  {4800, 0x06},
                                   {9600, 0x07},  {19200, 0x08}, {38400, 0x09}, {57600, 0x0A}};

int BiosRateCode(uint16_t rate) {
    for (const RateCode& r : kRateCodes) {
        if (r.rate == rate) return r.code;
    }
    return -1;
}

pc::Regs Call(uint8_t function, uint8_t al = 0) {
    pc::Regs regs;
    regs.ax = uint16_t((function << 8) | al);
    regs.dx = uint16_t(SerialState().portNumber);
    pc::Int14(regs);
    return regs;
}

pc::Regs Call(pc::Regs regs) {
    regs.dx = uint16_t(SerialState().portNumber);
    pc::Int14(regs);
    return regs;
}

}  // namespace

int16_t SerialOpenBios(int16_t port, uint16_t rate, int16_t parity, int16_t dataBits, int16_t stopBits) {
    SerialDriverState& s = SerialState();
    s.interfaceType = InterfaceType::Uart;
    s.portNumber = port;

    pc::Regs r = Call(0x06);
    if (r.ax == 0x0600 || r.ah() == 0xFF) return 1;
    r = Call(0xF4);
    if (r.ax == 0xF400 || r.ah() == 0xFF) return 2;
    const int code = BiosRateCode(rate);
    if (code < 0) return 3;

    pc::Regs init;
    init.ax = 0x0400;   // extended initialise, no break
    init.set_bh(uint8_t(parity));
    init.set_bl(uint8_t(stopBits - 1));
    init.set_ch(uint8_t(dataBits - 5));
    init.set_cl(uint8_t(code));
    Call(init);

    Call(0x20);
    pc::Regs flow;
    flow.ax = 0x1E00;
    flow.bx = 0x0012;
    flow.cx = 0x0000;
    Call(flow);
    Call(0x09);
    Call(0xFB, 0x13);

    s.interfaceType = InterfaceType::ExtendedBios;
    ++s.isOpen;
    return 0;
}

uint8_t BiosModemStatus() { return Call(0x03).al(); }

void BiosSendByte(uint8_t value, SendBudget&) {
    // A time-out is tried again; after 65,536 calls in all the byte is dropped.
    for (uint32_t n = 0; n < kSendTries; ++n) {
        if (!(Call(0x01, value).ah() & kTimeout)) return;
    }
}

int16_t BiosReceiveByte() {
    const pc::Regs r = Call(0xFC);
    if (r.ah() & kTimeout) return -1;
    return r.al();
}

int16_t BiosLookAhead() {
    const pc::Regs r = Call(0x08);
    return r.ah() == 0xFF ? 0 : r.al();
}

int16_t BiosReceiveEmpty() { return Call(0x0A).ax == 0 ? 1 : 0; }

}  // namespace drivers
