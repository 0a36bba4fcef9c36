// The state of the one running stand-in PC, shared by the files that model its parts.
// Everything here starts in its power-on state at every boot.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/ansi_console.h"
#include "pc/backends.h"
#include "pc/bios/bios.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware_state.h"

namespace pc {

constexpr size_t kKeyboardBufferKeys = 16;   // the BIOS type-ahead buffer
constexpr uint16_t kCursorShapeNormal = 0x0607;

struct PortClaim {
    uint16_t first;
    uint32_t count;
    PortDevice* device;
};

struct MemoryClaim {
    uint32_t first;
    uint32_t size;
    MemoryDevice* device;
};

struct MachineState {
    Backends backends;
    // The machine's clock: the backend's elapsed time plus this, set at boot so that it then
    // reads the local date and time (see pc::Clock).
    LocalMicros clockSetting = 0;

    // Service points.
    std::vector<std::function<void()>> hooks;
    std::vector<std::function<void()>> beforeWaitHooks;
    bool inServicePoint = false;
    // Bytes taken from a line by a device since the last wait.
    bool inputArrived = false;
    // When bytes on their way along a line are next due at a device (0: none on the way);
    // noted by the device that looked last, cleared at the end of every wait.
    LocalMicros inputDueAt = 0;
    // Moved by NoteDeviceChange.
    uint64_t deviceChanges = 0;

    // Interrupts: the vector table and the processor's interrupt flag.
    std::array<InterruptHandler, 256> vectors{};
    bool interruptFlag = true;
    bool inInterruptHandler = false;

    // Buses. Later claims take precedence over earlier ones.
    std::vector<PortClaim> ports;
    std::vector<MemoryClaim> memory;

    // Video: the cell screen (with the cursor) and the cursor shape.
    ScreenState screen;
    uint16_t cursorShape = kCursorShapeNormal;
    ScreenState presented;        // what the terminal was last shown
    bool presentedValid = false;  // false: the next present draws whatever the screen holds
    AnsiConsole ansi;

    // Keyboard BIOS type-ahead buffer of key words.
    std::deque<uint16_t> keyboard;

    // INT 14h.
    SerialBiosHandler serialBios = nullptr;
    void* serialBiosContext = nullptr;

    // The serial devices (null until InstallSerialHardware).
    std::unique_ptr<SerialHardware> serial;
    std::vector<std::unique_ptr<SerialHardware>> replacedSerial;

    // DOS: the current drive and directory.
    int defaultDrive = 2;   // C
    std::string currentDirectory;
};

// The running machine; throws std::logic_error when none is running.
MachineState& Machine();
// The running machine, or null.
MachineState* MachineIfRunning();

// The bus recorder lives beside the machine (set by tests, dropped at shutdown).
void RecordBusAccess(BusAccess::Kind kind, uint32_t address, uint8_t value);
void DropBusRecorder();

}  // namespace pc
