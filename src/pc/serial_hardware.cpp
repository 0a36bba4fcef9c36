// Puts the serial devices on the machine and runs them at its service points.
#include "pc/serial_hardware.h"

#include <memory>

#include "pc/bios.h"
#include "pc/digiboard.h"
#include "pc/extended_serial_bios.h"
#include "pc/machine.h"
#include "pc/pic8259.h"
#include "pc/uart16550.h"

namespace pc {
namespace {

struct ComPort {
    uint16_t base;
    int irq;
};
constexpr ComPort kComPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
constexpr uint16_t kUartRegisters = 8;

struct SerialHardware;
SerialHardware* current = nullptr;   // the installation on the running machine

// One installation lives as long as the machine's service hook that owns it.
struct SerialHardware {
    Pic8259 pic;
    std::unique_ptr<Uart16550> uarts[4];
    std::unique_ptr<DigiBoard> digiBoard;
    std::unique_ptr<ExtendedSerialBios> bios;

    ~SerialHardware() {
        if (current == this) current = nullptr;
    }

    void Service() {
        uint8_t requests = 0;
        for (int i = 0; i < 4; ++i) {
            if (!uarts[i]) continue;
            uarts[i]->Service();
            if (uarts[i]->IrqLevel()) requests |= uint8_t(1u << kComPorts[i].irq);
        }
        if (digiBoard) digiBoard->Service();
        // What the devices handed to their lines goes out now: a wait, which always follows a
        // service point, must not hold back what the door has sent.
        for (auto& uart : uarts) {
            if (uart) uart->FlushLine();
        }
        if (digiBoard) digiBoard->FlushLine();
        if (bios) bios->FlushLine();
        pic.SetRequestLines(requests);
        pic.Service();
    }
};

}  // namespace

void InstallSerialHardware(const SerialHardwareConfig& config) {
    auto hardware = std::make_shared<SerialHardware>();
    ClaimPorts(pic::kCommandPort, 2, &hardware->pic);

    Line* line = CurrentBackends().line;
    for (int i = 0; i < 4; ++i) {
        Line* comLine = config.comLines[i] != nullptr ? config.comLines[i] : line;
        if (comLine == nullptr) continue;
        hardware->uarts[i] = std::make_unique<Uart16550>(comLine);
        ClaimPorts(kComPorts[i].base, kUartRegisters, hardware->uarts[i].get());
    }
    if (line != nullptr) {
        hardware->digiBoard = std::make_unique<DigiBoard>(line);
        ClaimMemory(uint32_t(config.digiWindowSegment) << 4, digi::kWindowSize, hardware->digiBoard.get());
        ClaimPorts(config.digiIoPort, 1, hardware->digiBoard.get());
        hardware->bios = std::make_unique<ExtendedSerialBios>(line);
        InstallSerialBios(&ExtendedSerialBios::Handle, hardware->bios.get());
    }

    current = hardware.get();
    // The hook owns the installation, so the devices live exactly as long as the machine that
    // has claimed them. A later installation on the same machine takes over; this one then
    // stays idle.
    AddServiceHook([hardware] {
        if (current == hardware.get()) hardware->Service();
    });
}

SerialDevices InstalledSerialDevices() {
    SerialDevices devices;
    if (current == nullptr || !MachineRunning()) return devices;
    devices.pic = &current->pic;
    for (int i = 0; i < 4; ++i) devices.uarts[i] = current->uarts[i].get();
    devices.digiBoard = current->digiBoard.get();
    devices.bios = current->bios.get();
    return devices;
}

}  // namespace pc
