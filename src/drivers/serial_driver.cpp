// The serial driver's common operations: the state, the carrier test, sending, receiving and
// closing, each branching to the steps of the open interface type.
#include "drivers/serial.h"

#include "drivers/serial_state.h"
#include "pc/bios.h"

namespace drivers {
namespace {

SerialDriverState state;
CarrierLostExit carrierLostExit = nullptr;

uint8_t ModemStatus() {
    switch (state.interfaceType) {
    case kInterfaceDigiBoard: return DigiModemStatus();
    case kInterfaceBios: return BiosModemStatus();
    default: return UartModemStatus();
    }
}

constexpr uint8_t kCarrierDetect = 0x80;

// True while the carrier holds. Without it the lost-carrier exit runs; it does not return, but
// should it return, the operation that asked is given up.
bool CheckCarrier() {
    if (ModemStatus() & kCarrierDetect) return true;
    if (carrierLostExit != nullptr) carrierLostExit();
    return false;
}

void SendOne(uint8_t value, SendBudget& budget) {
    switch (state.interfaceType) {
    case kInterfaceDigiBoard: DigiSendByte(value); break;
    case kInterfaceBios: BiosSendByte(value); break;
    default: UartSendByte(value, budget); break;
    }
}

}  // namespace

SerialDriverState& SerialState() { return state; }

void SetCarrierLostExit(CarrierLostExit exit) { carrierLostExit = exit; }

void ResetSerialDriver() { state = SerialDriverState{}; }

void SerialSendByte(int16_t value) {
    if (state.isOpen == 0) return;
    if (!CheckCarrier()) return;
    SendBudget budget;
    SendOne(uint8_t(value & 0xFF), budget);
}

void SerialSendString(const std::string& text) {
    if (state.isOpen == 0) return;
    if (!CheckCarrier()) return;   // once, also for an empty text
    SendBudget budget;
    for (char c : text) SendOne(uint8_t(c), budget);
}

int16_t SerialReceiveEmpty() {
    switch (state.interfaceType) {
    case kInterfaceDigiBoard: return DigiReceiveEmpty();
    case kInterfaceBios: return BiosReceiveEmpty();
    default: return UartReceiveEmpty();
    }
}

int16_t SerialReceiveByte() {
    // No port is open outside the calling rules: there is no carrier to test then.
    if (state.isOpen != 0 && !CheckCarrier()) return -1;
    switch (state.interfaceType) {
    case kInterfaceDigiBoard: return DigiReceiveByte();
    case kInterfaceBios: return BiosReceiveByte();
    default: return UartReceiveByte();
    }
}

int16_t SerialPeekInput() {
    pc::Regs regs;
    regs.set_ah(0x01);   // test for a key; the key stays in the buffer
    pc::Int16(regs);
    if (regs.ax != 0) return regs.al();
    switch (state.interfaceType) {
    case kInterfaceDigiBoard: return DigiLookAhead();
    case kInterfaceBios: return BiosLookAhead();
    default: return UartLookAhead();
    }
}

void SerialClose() {
    if (state.isOpen == 0) return;
    state.isOpen = 0;
    // The DigiBoard and the extended BIOS keep what the open set up, lines raised included.
    if (state.interfaceType == kInterfaceUart) UartClose();
}

}  // namespace drivers
