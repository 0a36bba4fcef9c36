// Puts the serial devices on the machine and runs them at its service points.
#include "pc/serial/serial_hardware.h"

#include <memory>

#include "pc/bios/bios.h"
#include "pc/machine_state.h"
#include "pc/serial/serial_hardware_state.h"
#include "pc/timer.h"

namespace pc {
namespace {

struct ComPort {
    uint16_t base;
    int irq;
};
constexpr ComPort kComPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
constexpr uint16_t kUartRegisters = 8;
// The longest the devices' output is held at service points without a wait.
constexpr LocalMicros kLongestHold = 1000;

}  // namespace

void SerialHardware::AddLine(Line* line) {
    for (size_t i = 0; i < lineCount_; ++i) {
        if (lines_[i] == line) return;
    }
    lines_[lineCount_++] = line;
}

bool SerialHardware::StandsStill() {
    const uint64_t changes = DeviceChanges();
    const ElapsedMicros clock = MachineClock().Now();
    bool still = passed_ && changes == passChanges_ && clock == passClock_;
    passed_ = true;
    passChanges_ = changes;
    passClock_ = clock;
    for (size_t i = 0; i < lineCount_; ++i) {
        const uint64_t epoch = lines_[i]->InputEpoch();
        still = still && epoch != 0 && epoch == passEpochs_[i];
        passEpochs_[i] = epoch;
    }
    return still;
}

void SerialHardware::Service() {
    if (StandsStill()) return;
    uint8_t requests = 0;
    for (int i = 0; i < 4; ++i) {
        if (!uarts[i]) continue;
        uarts[i]->Service();
        if (uarts[i]->IrqLevel()) requests |= uint8_t(1u << kComPorts[i].irq);
    }
    if (digiBoard) digiBoard->Service();
    // What the devices handed to their lines is gathered until the machine waits (see
    // FlushLines), so that what the door sends between two waits goes out in one piece; but
    // work that runs long between waits (a large keyword file) does not hold an echo back.
    bool held = (digiBoard && digiBoard->OutputHeld()) || (bios && bios->OutputHeld());
    for (auto& uart : uarts) held = held || (uart && uart->OutputHeld());
    if (!held) {
        heldSince_ = 0;
    } else {
        const LocalMicros now = ClockReading();
        if (heldSince_ == 0) heldSince_ = now;
        if (now - heldSince_ >= kLongestHold) FlushLines();
    }
    pic.SetRequestLines(requests);
    pic.Service();
}

void SerialHardware::FlushLines() {
    heldSince_ = 0;
    for (auto& uart : uarts) {
        if (uart) uart->FlushLine();
    }
    if (digiBoard) digiBoard->FlushLine();
    if (bios) bios->FlushLine();
}

void InstallSerialHardware(const SerialHardwareConfig& config) {
    MachineState& m = Machine();
    // A later installation on the same machine takes over and the one service hook runs it;
    // the earlier one stays idle, since its claims may still be reached.
    if (m.serial) {
        m.replacedSerial.push_back(std::move(m.serial));
    } else {
        AddServiceHook([] {
            if (MachineState* running = MachineIfRunning(); running && running->serial) running->serial->Service();
        });
        AddBeforeWaitHook([] {
            if (MachineState* running = MachineIfRunning(); running && running->serial) running->serial->FlushLines();
        });
    }
    m.serial = std::make_unique<SerialHardware>();
    SerialHardware* hardware = m.serial.get();
    ClaimPorts(pic::kCommandPort, 2, &hardware->pic);

    Line* line = CurrentBackends().line;
    for (int i = 0; i < 4; ++i) {
        Line* comLine = config.comLines[i] != nullptr ? config.comLines[i] : line;
        if (comLine == nullptr) continue;
        hardware->uarts[i] = std::make_unique<Uart16550>(comLine);
        hardware->AddLine(comLine);
        ClaimPorts(kComPorts[i].base, kUartRegisters, hardware->uarts[i].get());
    }
    if (line != nullptr) {
        hardware->AddLine(line);
        hardware->digiBoard = std::make_unique<DigiBoard>(line);
        ClaimMemory(uint32_t(config.digiWindowSegment) << 4, digi::kWindowSize, hardware->digiBoard.get());
        ClaimPorts(config.digiIoPort, 1, hardware->digiBoard.get());
        hardware->bios = std::make_unique<ExtendedSerialBios>(line);
        InstallSerialBios(&ExtendedSerialBios::Handle, hardware->bios.get());
    }
}

SerialDevices InstalledSerialDevices() {
    SerialDevices devices;
    MachineState* m = MachineIfRunning();
    if (m == nullptr || !m->serial) return devices;
    SerialHardware* current = m->serial.get();
    devices.pic = &current->pic;
    for (int i = 0; i < 4; ++i) devices.uarts[i] = current->uarts[i].get();
    devices.digiBoard = current->digiBoard.get();
    devices.bios = current->bios.get();
    return devices;
}

}  // namespace pc
