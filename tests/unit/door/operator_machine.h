// A booted stand-in PC on simulated backends for the door layer's operator routines: the
// session record filled for a caller, the routines called directly, the results read from the
// caller's bytes and the cell screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "door/doorio.h"
#include "door/session.h"
#include "door/timing.h"
#include "drivers/console.h"
#include "drivers/serial.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/serial/serial_hardware.h"
#include "support/host_files.h"
#include "support/sim.h"

namespace operator_test {

enum class Caller { Remote, Local };

// 2026-12-22 14:05:00 local time.
inline pc::LocalMicros StartTime() { return sim::LocalTime(2026, 12, 22, 14, 5, 0); }

class OperatorMachine {
public:
    explicit OperatorMachine(Caller caller, pc::LocalMicros start = StartTime())
        : directory(FreshDirectory()), clock(start, sim::Minutes(600)), terminal(clock), line(clock) {
        door::ResetDoorLayer();   // the whole door layer and its drivers, as at program start
        pc::Backends backends;
        backends.clock = &clock;
        backends.terminal = &terminal;
        backends.line = &line;
        backends.files = &sim::HostFileSystem();
        backends.workDirectory = directory;
        backends.errorOutput = [](const std::string&) {};
        pc::BootMachine(backends);
        pc::InstallSerialHardware(pc::SerialHardwareConfig{});

        door::DoorSession& s = door::session;
        s.bbsName = "Test Board";
        s.sysopName = "Jane Doe";
        s.userName = "JOHN SMITH";
        s.nodeNumber = 1;
        s.connectRate = 2400;
        s.portRate = 2400;
        s.comPort = caller == Caller::Remote ? 1 : 0;
        s.ansiGraphics = 1;
        s.pageLength = 24;
        s.minutesRemaining = 60;
        s.expiredText = "\r\n\r\nYour Time Has Expired!\r\n";
        s.warningText = "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n";
        s.clearScreenText = "\x1b[2J";
        s.localMode = 1;
        drivers::ConsoleSetLocalFlag(&s.localMode);
        door::InitClock();
        s.sessionStart = door::GETTIME();
        s.entryClock = door::ClockText();
        if (caller == Caller::Remote) {
            drivers::SetCarrierLostExit(&door::CARRIER);
            if (drivers::SerialOpenUart(0, 2400, 0, 0) == 0 && drivers::SerialSetLine(0, 8) == 0) {
                s.localMode = 0;
            } else {
                ADD_FAILURE() << "the caller's port did not open";
            }
        }
    }

    ~OperatorMachine() {
        pc::ShutdownMachine();
        door::ResetDoorLayer();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    OperatorMachine(const OperatorMachine&) = delete;
    OperatorMachine& operator=(const OperatorMachine&) = delete;

    const pc::ScreenState& Screen() const { return pc::VideoScreen(); }
    std::string Row(int row) const { return sim::ScreenRowText(Screen(), row); }
    // What the caller received since the last call.
    std::string TakeReceived() {
        std::string bytes = line.Received();
        line.ClearReceived();
        return bytes;
    }
    pc::LocalMicros Elapsed() { return clock.Now() - clock.Start(); }

    // An empty directory of its own that the machine's relative DOS paths start in.
    static std::string FreshDirectory() {
        static int count = 0;
        const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                           ("velora_operator_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(++count));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return std::filesystem::canonical(path).string();
    }

    std::string directory;
    sim::SimClock clock;
    sim::ScriptedTerminal terminal;
    sim::ScriptedLine line;
};

// The status rows as the cell screen holds them, all 80 columns.
inline std::string FullRow(const pc::ScreenState& screen, int row) {
    std::string text;
    for (int column = 0; column < pc::kScreenColumns; ++column) text += char(screen.At(row, column).ch);
    return text;
}

// Runs a routine that ends the program; gives the exit code, or -1 when it returned.
template <typename Routine>
int ExitCodeOf(Routine routine) {
    try {
        routine();
    } catch (const pc::ProgramEnd& end) {
        return end.code;
    }
    return -1;
}

}  // namespace operator_test
