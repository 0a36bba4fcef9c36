// The terminals the door has changed, with the modes it found on each, in plain slots that a
// signal handler may read: whatever ends the door, each gets its modes back. What a job-control
// stop does with each depends on its role (see job_control.h).
#pragma once

#include <termios.h>

namespace host {

enum class TerminalRole {
    // The operator's console: given back while the door is stopped; its owner makes it raw
    // again after.
    Console,
    // The caller's line on a terminal: the caller is still connected while the door is stopped,
    // so it stays raw (nothing the caller types is echoed or held for a whole line, and what
    // was typed is read on unchanged); after a stop its raw modes are set again, in case the
    // shell that stopped the door changed them.
    CallerLine,
    // A serial device: no job control reaches it (it is never the door's controlling
    // terminal); it gets its settings back only when the door ends.
    SerialLine,
};

// Remembers the descriptor's saved modes (what it gets back) and raw modes (what the door set),
// replacing an earlier registration of it. At most eight terminals.
void RememberTerminal(int fd, const termios& saved, const termios& raw, TerminalRole role);
void ForgetTerminal(int fd);

// Async-signal-safe: every remembered terminal gets its saved modes at once (TCSANOW).
void RestoreRememberedTerminals();

// Whether the door may set the terminal's modes now: it is not the door's controlling terminal,
// or the door is in its foreground.
bool DoorHoldsTerminal(int fd);

// After a stop: each caller's line that is a terminal gets its raw modes again (on the door's
// controlling terminal from the background, the kernel stops the door until it is in the
// foreground).
void ReassertCallerLineModes();

}  // namespace host
