// The serial port driver: one port per run, through a UART ("STANDARD", type 0), a DigiBoard
// adapter ("DIGIBOARD", type 1) or an extended serial BIOS ("INT14/EBIOS", type 2).
#pragma once

#include <cstdint>
#include <string>

#include "drivers/serial_interface.h"

namespace drivers {

int16_t SerialOpenUart(int16_t portIndex, uint16_t rate, int16_t irq, uint16_t base);
int16_t SerialSetLine(int16_t parity, int16_t dataBits);
int16_t SerialOpenDigiBoard(uint16_t windowSegment, uint16_t ioPort, int16_t channel, uint16_t rate,
                            int16_t parity, int16_t dataBits, int16_t stopBits);
int16_t SerialOpenBios(int16_t port, uint16_t rate, int16_t parity, int16_t dataBits, int16_t stopBits);
void SerialClose();
void SerialSendByte(int16_t value);
void SerialSendString(const std::string& text);
int16_t SerialReceiveEmpty();
int16_t SerialReceiveByte();
int16_t SerialPeekInput();

// The lost-carrier exit the driver calls (the door layer's CARRIER); set by the door layer.
// Should the exit return, the send or receive that tested the carrier is given up.
using CarrierLostExit = void (*)();
void SetCarrierLostExit(CarrierLostExit exit);

// Back to the closed state of program start (a fresh run). The lost-carrier exit stays set.
void ResetSerialDriver();

}  // namespace drivers
