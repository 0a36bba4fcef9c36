// The serial port driver: one port per run, through a UART ("STANDARD", type 0), a DigiBoard
// adapter ("DIGIBOARD", type 1) or an extended serial BIOS ("INT14/EBIOS", type 2).
#pragma once

#include <cstdint>
#include <string>

#include "drivers/serial_interface.h"

namespace drivers {

int16_t SerialOpenUart(int16_t portIndex, uint16_t rate, int16_t irq, uint16_t base);
// How SerialOpenUart takes a port index: a standard port (0 and 1, COM1 and COM2, at their own
// base and IRQ), a configured one (2 and 3, COM3 and COM4, at the given base and IRQ), or none.
enum class UartPortKind { Standard, Configured, None };
UartPortKind UartPortKindOf(int16_t portIndex);
// The IRQs a configured port may use; any other makes the open fail.
bool UartIrqUsable(int16_t irq);
int16_t SerialSetLine(int16_t parity, int16_t dataBits);
int16_t SerialOpenDigiBoard(uint16_t windowSegment, uint16_t ioPort, int16_t channel, uint16_t rate,
                            int16_t parity, int16_t dataBits, int16_t stopBits);
int16_t SerialOpenBios(int16_t port, uint16_t rate, int16_t parity, int16_t dataBits, int16_t stopBits);
void SerialClose();
// The sends and receives test the carrier first and end the program when it is gone (the
// lost-carrier exit below); a send that waits on a slow caller may end it through F8 or the
// time limit (the host's send-wait service). Each may not return.
void SerialSendByte(int16_t value);
void SerialSendString(const std::string& text);
int16_t SerialReceiveEmpty();
int16_t SerialReceiveByte();
int16_t SerialPeekInput();

// The lost-carrier exit the driver calls (the door layer's CARRIER); set by the door layer.
// The sends and receives test the carrier first and call it from inside themselves: it ends
// the program, so they may not return. Should the exit return, the send or receive that tested
// the carrier is given up. This is an upward callback: the driver names nothing of the door.
using CarrierLostExit = void (*)();
void SetCarrierLostExit(CarrierLostExit exit);

// Back to the closed state of program start (a fresh run), by a fresh record: the lost-carrier
// exit is unset too, until the door layer sets it again (INITDOOR).
void ResetSerialDriver();

}  // namespace drivers
