// The one stand-in PC: boot, shutdown, service points and presenting the screen.
#include "pc/machine.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "pc/dos/dos.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

std::unique_ptr<MachineState> machine;

// Marks the service point busy for its whole run, also when a hook throws.
class ServiceGuard {
public:
    explicit ServiceGuard(MachineState& m) : m_(m) { m_.inServicePoint = true; }
    ~ServiceGuard() { m_.inServicePoint = false; }
    ServiceGuard(const ServiceGuard&) = delete;
    ServiceGuard& operator=(const ServiceGuard&) = delete;
private:
    MachineState& m_;
};

// Every wait compares the whole screen with what was last presented; the cells are plain bytes,
// so one memory compare does it.
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);

bool SameScreen(const ScreenState& a, const ScreenState& b) {
    return std::memcmp(a.cells.data(), b.cells.data(), sizeof a.cells) == 0 && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn &&
           a.cursorVisible == b.cursorVisible && b.redrawRows == 0;
}

}  // namespace

MachineState& Machine() {
    if (!machine) throw std::logic_error("the stand-in PC is not running");
    return *machine;
}

MachineState* MachineIfRunning() { return machine.get(); }

void BootMachine(const Backends& backends) {
    if (backends.clock == nullptr) throw std::invalid_argument("BootMachine needs a clock");
    // A recorder set before the boot stays; everything of the machine is new.
    machine.reset();
    machine = std::make_unique<MachineState>();
    machine->backends = backends;
    machine->clockSetting = backends.clock->LocalTime() - backends.clock->Now();
    machine->currentDirectory = backends.workDirectory;
    if (machine->currentDirectory.empty() && backends.files != nullptr) {
        machine->currentDirectory = backends.files->WorkingDirectory();
    }
}

void ShutdownMachine() {
    machine.reset();
    DropBusRecorder();
}

bool MachineRunning() { return machine != nullptr; }

const Backends& CurrentBackends() { return Machine().backends; }

Clock& MachineClock() { return *Machine().backends.clock; }

FileSystem& MachineFiles() {
    FileSystem* files = Machine().backends.files;
    if (files == nullptr) throw RuntimeFailure("No file system");
    return *files;
}

void AddServiceHook(std::function<void()> hook) { Machine().hooks.push_back(std::move(hook)); }

void AddBeforeWaitHook(std::function<void()> hook) { Machine().beforeWaitHooks.push_back(std::move(hook)); }

void BeforeWait() {
    MachineState* m = machine.get();
    if (m == nullptr || m->inServicePoint) return;
    ServiceGuard guard(*m);
    for (size_t i = 0; i < m->beforeWaitHooks.size(); ++i) m->beforeWaitHooks[i]();
}

void NoteInputArrived() {
    if (MachineState* m = MachineIfRunning()) {
        m->inputArrived = true;
        ++m->deviceChanges;
    }
}

void NoteDeviceChange() {
    if (MachineState* m = MachineIfRunning()) ++m->deviceChanges;
}

uint64_t DeviceChanges() {
    const MachineState* m = MachineIfRunning();
    return m != nullptr ? m->deviceChanges : 0;
}

void NoteInputDue(LocalMicros at) {
    MachineState* m = MachineIfRunning();
    if (m != nullptr && (m->inputDueAt == 0 || at < m->inputDueAt)) m->inputDueAt = at;
}

void ServicePoint() {
    MachineState* m = machine.get();
    if (m == nullptr) return;

    // Keys the terminal has decoded move into the type-ahead buffer while it has room; the
    // rest wait in the terminal, so none is lost. A key word of 0 is no key at all (the test for
    // a key reports 0 as "none"), so it is dropped rather than left to block the buffer. This
    // also runs within a hook (a send that waits on the caller), so the operator's keys arrive.
    if (Terminal* terminal = m->backends.terminal) {
        uint16_t key = 0;
        while (m->keyboard.size() < kKeyboardBufferKeys && terminal->PollKey(key)) {
            if (key != 0) m->keyboard.push_back(key);
        }
        assert(m->keyboard.size() <= kKeyboardBufferKeys);
    }
    if (m->inServicePoint) return;
    ServiceGuard guard(*m);
    // Index loop: a hook may add hooks.
    for (size_t i = 0; i < m->hooks.size(); ++i) m->hooks[i]();
}

void PresentScreen() {
    MachineState& m = Machine();
    Terminal* terminal = m.backends.terminal;
    if (terminal == nullptr) return;
    if (m.presentedValid && SameScreen(m.presented, m.screen)) return;
    terminal->Present(m.screen);
    m.screen.redrawRows = 0;
    m.presented = m.screen;
    m.presentedValid = true;
}

void RequestFullPresent() { Machine().presentedValid = false; }

}  // namespace pc
