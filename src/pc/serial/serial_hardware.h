// The serial hardware of the stand-in PC, all of it wired to the one caller's line: the 8259
// (mask register 0x21, end of interrupt 0x20), 16550 UARTs at the four COM addresses
// (0x3F8 IRQ 4, 0x2F8 IRQ 3, 0x3E8 IRQ 4, 0x2E8 IRQ 3), a DigiBoard adapter (memory window
// and I/O port) and the extended serial BIOS behind INT 14h.
#pragma once

#include <cstdint>

#include "pc/backends.h"

namespace pc {

struct SerialHardwareConfig {
    uint16_t digiWindowSegment = 0xD000;
    uint16_t digiIoPort = 0x320;
    // When set, the UART at COM n+1 works this line instead of the backends' one (the default
    // wiring without --line: COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3, opened when used).
    Line* comLines[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Installs the devices on the current machine (after BootMachine), and the serial hook that
// runs them at every service point and flushes what they sent to their lines. A line's flush
// may wait on the caller and serve the door meanwhile, so the hook may end the program
// (pc::ProgramEnd). Without a line in the backends only the 8259 is installed: a serial open
// then fails as on a PC without ports.
void InstallSerialHardware(const SerialHardwareConfig& config);

class Pic8259;
class Uart16550;
class DigiBoard;
class ExtendedSerialBios;

// The devices InstallSerialHardware put on the running machine (null where none was
// installed, or all null when none is installed on it). Tests look inside them.
struct SerialDevices {
    Pic8259* pic = nullptr;
    Uart16550* uarts[4] = {nullptr, nullptr, nullptr, nullptr};   // COM1 to COM4
    DigiBoard* digiBoard = nullptr;
    ExtendedSerialBios* bios = nullptr;
};
SerialDevices InstalledSerialDevices();

}  // namespace pc
