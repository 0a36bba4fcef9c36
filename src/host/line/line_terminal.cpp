// Raw mode for a terminal line, and its restoring (see line_terminal.h and lines.h).
#include "host/line/line_terminal.h"

#include <csignal>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

#include "host/line/lines.h"
#include "host/system/raw_mode.h"
#include "host/system/saved_terminals.h"

namespace host {

namespace {

// One line per run: the terminal it changed and the settings it found (signal handlers restore
// it through the saved terminals).
struct SavedTerminal {
    volatile sig_atomic_t fd = -1;
    termios settings{};
};

SavedTerminal saved;

void RestoreAtExit() { RestoreLineTerminal(); }

}  // namespace

bool MakeLineTerminalRaw(int fd) {
    termios current{};
    if (!isatty(fd) || tcgetattr(fd, &current) != 0) return true;  // not a terminal: nothing to do
    if (saved.fd < 0) {
        saved.settings = current;
        saved.fd = fd;
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit(RestoreAtExit);
        }
    }
    const termios raw = RawModes(current, RawUse::CallerTerminal);
    if (saved.fd == fd) RememberTerminal(fd, saved.settings, raw, TerminalRole::CallerLine);
    // TCSANOW: what the caller typed ahead stays to be read.
    return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void RestoreLineTerminal() {
    const int fd = saved.fd;
    if (fd < 0) return;
    saved.fd = -1;
    ForgetTerminal(fd);
    tcsetattr(fd, TCSANOW, &saved.settings);
}

}  // namespace host
