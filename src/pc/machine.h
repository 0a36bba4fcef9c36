// The stand-in PC: one machine per run, built from its backends. Devices below the drivers
// (ports, memory, interrupts, BIOS and DOS services) live here; each has its own header.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/backends.h"

namespace pc {

struct Backends {
    Clock* clock = nullptr;          // required
    Terminal* terminal = nullptr;    // null: no local terminal (nothing drawn, no local key)
    Line* line = nullptr;            // null: no serial hardware is wired to a caller
    FileSystem* files = nullptr;     // null: every file service fails
    // Absolute host directory that relative DOS paths start in; empty: the working directory.
    std::string workDirectory;
    // Where DosWriteErrorLine puts its lines (the host: standard error; tests capture them);
    // null: they are dropped.
    std::function<void(const std::string&)> errorOutput;
};

// Builds a fresh machine from the backends; every device starts in its power-on state and
// every service hook of an earlier machine is gone.
void BootMachine(const Backends& backends);
// Drops the current machine (the backends stay the caller's).
void ShutdownMachine();
bool MachineRunning();

const Backends& CurrentBackends();
Clock& MachineClock();
// The machine's file system; a RuntimeFailure when it was given none.
FileSystem& MachineFiles();

// Work done at every service point (every BIOS or DOS call, port or memory access, idle wait):
// devices move what their backends delivered and raise their interrupts. Hooks run in the
// order added; a hook is never re-entered. A hook may end the program: the serial hook's line
// flush serves the door while it waits (F8 and the time limit call LEAVE), and the signal hook
// acts on signals. pc::ProgramEnd then leaves through the service point and whatever called it,
// so a caller keeps its state consistent before any service point and undoes with destructors
// (see "What runs inside a service point" in docs/ARCHITECTURE.md).
void AddServiceHook(std::function<void()> hook);
void ServicePoint();

// Work done just before the machine waits (a sleep, an idle wait, the operator's shell, the
// program's end): the serial devices' output goes out, so that nothing the door sent is held
// back past a wait. Runs as a service point does (no service hook runs within it).
void AddBeforeWaitHook(std::function<void()> hook);
void BeforeWait();

// A device took bytes from its line: the next idle wait returns at once, so that the door
// looks at them before it idles.
void NoteInputArrived();
// A device's line has bytes on their way that arrive at the given time: the idle wait ends then.
void NoteInputDue(LocalMicros at);

// Something a device's service depends on changed outside the service: a write to a device, a
// read that has side effects, the interrupt flag or a vector, an INT 14h call, bytes a receiver
// took. The serial hook skips the devices' work at a service point when nothing changed since
// its last run, the clock stands and no line's input epoch moved (see SerialHardware::Service).
void NoteDeviceChange();
uint64_t DeviceChanges();

// Draws the cell screen on the terminal if it changed since the last time.
void PresentScreen();
// The next PresentScreen draws even when nothing changed (after the shell had the terminal).
void RequestFullPresent();

}  // namespace pc
