// The serial driver's one state record and the steps of each interface type, shared by the
// driver's files (serial_driver.cpp holds the common operations, serial_uart.cpp,
// serial_digiboard.cpp and serial_int14.cpp one interface type each).
#pragma once

#include <array>
#include <cstdint>

#include "drivers/serial_interface.h"
#include "pc/interrupts.h"

namespace drivers {

constexpr uint16_t kRingSize = 2400;
constexpr uint16_t kRingStart = 0;
constexpr uint16_t kRingEnd = kRingSize;

struct SerialDriverState {
    uint8_t isOpen = 0;
    InterfaceType interfaceType = InterfaceType::Uart;
    int16_t portNumber = 0;   // INT 14h port (type 2) or DigiBoard channel (type 1)

    uint16_t digiWindowSegment = 0;
    uint16_t digiIoPort = 0;
    uint16_t digiChannel = 0;   // window offset of the channel's block

    // Type 0: the arguments of SerialOpenUart and what follows from them.
    int16_t portIndex = 0;
    uint16_t baudRate = 0;
    int16_t irq = 0;
    uint16_t customBase = 0;
    uint16_t uartBase = 0;
    uint16_t rbr = 0, ier = 0, iir = 0, lcr = 0, mcr = 0, lsr = 0, msr = 0;
    uint8_t picMask = 0;
    uint8_t vector = 0;
    pc::InterruptHandler savedVector = nullptr;

    // Whether the UART's interrupt handler works on this record: set with interrupts disabled
    // at open; until then the handler only acknowledges the interrupt.
    bool handlerArmed = false;

    // The lost-carrier exit the door layer set (SetCarrierLostExit).
    void (*carrierLostExit)() = nullptr;

    // The receive ring (type 0), positions as indexes into ringBuffer.
    std::array<uint8_t, kRingSize> ringBuffer{};
    uint16_t ringRead = kRingStart;    // advanced only by SerialReceiveByte
    uint16_t ringWrite = kRingStart;   // advanced only by the interrupt handler
};

SerialDriverState& SerialState();

// Type 0. One send (a SerialSendByte or a whole SerialSendString) waits for CTS and for THR
// empty at most kSendWaitLimit in all; the budget starts at the first wait.
constexpr int64_t kSendWaitLimit = 10'000'000;   // microseconds
struct SendBudget {
    bool started = false;
    int64_t deadline = 0;
};
uint8_t UartModemStatus();
void UartSendByte(uint8_t value, SendBudget& budget);
int16_t UartReceiveByte();
int16_t UartLookAhead();
int16_t UartReceiveEmpty();
void UartClose();

// Type 1. The send budget is the UART's alone; the adapter has its own bounded waits.
uint8_t DigiModemStatus();
void DigiSendByte(uint8_t value, SendBudget& budget);
int16_t DigiReceiveByte();
int16_t DigiLookAhead();
int16_t DigiReceiveEmpty();

// Type 2. The BIOS retries a timed-out send itself; the send budget is not used.
uint8_t BiosModemStatus();
void BiosSendByte(uint8_t value, SendBudget& budget);
int16_t BiosReceiveByte();
int16_t BiosLookAhead();
int16_t BiosReceiveEmpty();

// The steps of one interface type, so that the common operations dispatch once, by table.
// close is empty where the interface keeps what the open set up.
struct InterfaceSteps {
    uint8_t (*modemStatus)();
    void (*sendByte)(uint8_t value, SendBudget& budget);
    int16_t (*receiveByte)();
    int16_t (*lookAhead)();
    int16_t (*receiveEmpty)();
    void (*close)();
};

}  // namespace drivers
