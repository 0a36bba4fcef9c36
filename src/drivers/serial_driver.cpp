// The serial driver's common operations: the state, the carrier test, sending, receiving and
// closing, each through the steps of the open interface type.
#include "drivers/serial.h"

#include "drivers/serial_state.h"
#include "pc/bios/bios.h"

namespace drivers {
namespace {

SerialDriverState state;

// Indexed by the interface type's value.
constexpr InterfaceSteps kInterfaceSteps[] = {
    {UartModemStatus, UartSendByte, UartReceiveByte, UartLookAhead, UartReceiveEmpty, UartClose},
    {DigiModemStatus, DigiSendByte, DigiReceiveByte, DigiLookAhead, DigiReceiveEmpty, nullptr},
    {BiosModemStatus, BiosSendByte, BiosReceiveByte, BiosLookAhead, BiosReceiveEmpty, nullptr},
};
static_assert(int(InterfaceType::Uart) == 0 && int(InterfaceType::DigiBoard) == 1 &&
              int(InterfaceType::ExtendedBios) == 2);

// The steps of the open interface type (the UART's while none is open).
const InterfaceSteps& Steps() { return kInterfaceSteps[size_t(state.interfaceType)]; }

constexpr uint8_t kCarrierDetect = 0x80;

// True while the carrier holds. Without it the lost-carrier exit runs; it does not return, but
// should it return, the operation that asked is given up.
bool CheckCarrier() {
    if (Steps().modemStatus() & kCarrierDetect) return true;
    if (state.carrierLostExit != nullptr) state.carrierLostExit();
    return false;
}

}  // namespace

SerialDriverState& SerialState() { return state; }

void SetCarrierLostExit(CarrierLostExit exit) { state.carrierLostExit = exit; }

void ResetSerialDriver() { state = SerialDriverState{}; }

void SerialSendByte(int16_t value) {
    if (state.isOpen == 0) return;
    if (!CheckCarrier()) return;
    SendBudget budget;
    Steps().sendByte(uint8_t(value & 0xFF), budget);
}

void SerialSendString(const std::string& text) {
    if (state.isOpen == 0) return;
    if (!CheckCarrier()) return;   // once, also for an empty text
    SendBudget budget;
    const InterfaceSteps& steps = Steps();
    for (char c : text) steps.sendByte(uint8_t(c), budget);
}

int16_t SerialReceiveEmpty() { return Steps().receiveEmpty(); }

int16_t SerialReceiveByte() {
    // No port is open outside the calling rules: there is no carrier to test then.
    if (state.isOpen != 0 && !CheckCarrier()) return -1;
    return Steps().receiveByte();
}

int16_t SerialPeekInput() {
    pc::Regs regs;
    regs.set_ah(0x01);   // test for a key; the key stays in the buffer
    pc::Int16(regs);
    if (regs.ax != 0) return regs.al();
    return Steps().lookAhead();
}

void SerialClose() {
    if (state.isOpen == 0) return;
    state.isOpen = 0;
    // The DigiBoard and the extended BIOS keep what the open set up, lines raised included.
    if (Steps().close != nullptr) Steps().close();
}

}  // namespace drivers
