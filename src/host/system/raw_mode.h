// The one place that says what raw mode is for each terminal the door takes over: the
// operator's console, a caller's line that is a terminal (the BBS's pseudo-terminal), and a
// serial device. All three pass bytes through untouched in both directions; where they differ,
// the use says why (see raw_mode.cpp).
#pragma once

#include <termios.h>

namespace host {

enum class RawUse {
    // The operator's console: keys come as typed (Ctrl-C, Ctrl-Z and Ctrl-S among them), the
    // screen is drawn byte for byte; reads never wait.
    Console,
    // The caller's line on a terminal the BBS made: every byte is the caller's, in and out.
    CallerTerminal,
    // A serial device with a modem on it: as a caller's terminal, and the line itself (8N1,
    // receiver on, modem lines watched by the door, DTR kept up at close) set for the driver.
    SerialDevice,
};

// The modes for the use, made from the modes the terminal had (what raw mode does not name
// stays as it was found: the rate, the other control characters, the modem bits of a console).
termios RawModes(const termios& found, RawUse use);

}  // namespace host
