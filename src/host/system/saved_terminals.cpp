// The saved terminals. Every slot is written before its descriptor is published (the
// descriptor last), so a handler sees a slot either free or whole.
#include "host/system/saved_terminals.h"

#include <signal.h>
#include <unistd.h>

namespace host {
namespace {

struct SavedTerminal {
    volatile sig_atomic_t fd = -1;   // -1: slot free; set last, after the rest
    termios saved{};
    termios raw{};
    TerminalRole role = TerminalRole::Console;
};

// The console, the caller's line and up to four serial devices, with room to spare.
constexpr int kSlots = 8;
SavedTerminal slots[kSlots];

}  // namespace

void RememberTerminal(int fd, const termios& saved, const termios& raw, TerminalRole role) {
    ForgetTerminal(fd);
    for (SavedTerminal& slot : slots) {
        if (slot.fd >= 0) continue;
        slot.saved = saved;
        slot.raw = raw;
        slot.role = role;
        slot.fd = fd;
        return;
    }
}

void ForgetTerminal(int fd) {
    for (SavedTerminal& slot : slots) {
        if (slot.fd == fd) slot.fd = -1;
    }
}

void RestoreRememberedTerminals() {
    for (SavedTerminal& slot : slots) {
        const int fd = slot.fd;
        if (fd >= 0) tcsetattr(fd, TCSANOW, &slot.saved);
    }
}

bool DoorHoldsTerminal(int fd) { return tcgetsid(fd) != getsid(0) || tcgetpgrp(fd) == getpgrp(); }

void ReassertCallerLineModes() {
    for (SavedTerminal& slot : slots) {
        const int fd = slot.fd;
        if (fd >= 0 && slot.role == TerminalRole::CallerLine) {
            tcsetattr(fd, TCSANOW, &slot.raw);
        }
    }
}

}  // namespace host
