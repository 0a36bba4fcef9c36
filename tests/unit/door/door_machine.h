// A small simulated machine for the door layer's tests: virtual clock, scripted keyboard,
// optionally a scripted caller line with the serial hardware on it, and a temporary directory
// that relative DOS paths start in. Every door module starts from its fresh state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "door/session.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"
#include "support/host_files.h"
#include "support/sim.h"
#include "support/temporary_directory.h"

namespace doortest {

struct MachineOptions {
    bool withTerminal = true;
    bool withLine = false;
    pc::LocalMicros start = sim::LocalTime(2026, 12, 22, 14, 5, 0);
};

class DoorMachine {
public:
    explicit DoorMachine(const MachineOptions& options = {})
        : clock(options.start, sim::Seconds(3600)), directory(temporary.path()) {
        if (options.withTerminal) terminal = std::make_unique<sim::ScriptedTerminal>(clock);
        if (options.withLine) line = std::make_unique<sim::ScriptedLine>(clock);
        pc::Backends backends;
        backends.clock = &clock;
        backends.terminal = terminal.get();
        backends.line = line.get();
        backends.files = &sim::HostFileSystem();
        backends.workDirectory = directory.string();
        backends.errorOutput = [this](const std::string& text) { errorLines.push_back(text); };
        pc::BootMachine(backends);
        pc::InstallSerialHardware(pc::SerialHardwareConfig{});
        door::ResetDoorLayer();
    }
    ~DoorMachine() {
        door::ResetDoorLayer();
        pc::ShutdownMachine();
    }
    DoorMachine(const DoorMachine&) = delete;
    DoorMachine& operator=(const DoorMachine&) = delete;

    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::filesystem::path path = directory / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    const pc::ScreenState& Screen() const { return pc::VideoScreen(); }
    std::pair<int, int> Cursor() const { return {pc::VideoScreen().cursorRow, pc::VideoScreen().cursorColumn}; }
    pc::LocalMicros Elapsed() { return clock.Now() - clock.Start(); }
    std::string Row(int row) const { return sim::ScreenRowText(pc::VideoScreen(), row); }

    // Runs the code until the program ends; gives the exit code, or -1 when it returned.
    template <typename F>
    int ExitCodeOf(F&& code) {
        try {
            code();
        } catch (const pc::ProgramEnd& end) {
            return end.code;
        }
        return -1;
    }

    sim::SimClock clock;
    std::unique_ptr<sim::ScriptedTerminal> terminal;
    std::unique_ptr<sim::ScriptedLine> line;
    sim::TemporaryDirectory temporary{"door"};
    std::filesystem::path directory;
    std::vector<std::string> errorLines;   // what DosWriteErrorLine wrote
};

}  // namespace doortest
