// Raw mode, flag group by flag group, and the three variants of it as one table.
#include "host/system/raw_mode.h"

namespace host {
namespace {

// Input: a break arrives as a NUL byte and never as a signal (IGNBRK, BRKINT off); no parity
// marks (PARMRK) and no stripping to 7 bits (ISTRIP); CR and LF arrive as sent (INLCR, IGNCR,
// ICRNL); Ctrl-S and Ctrl-Q are bytes like any other, not the kernel's output flow control
// (IXON).
constexpr tcflag_t kInputOff = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;
// Output: bytes leave as written; no LF to CR LF, no tab expansion (OPOST).
constexpr tcflag_t kOutputOff = OPOST;
// Local: no echo (ECHO, ECHONL), no line editing (ICANON), no signals from Ctrl-C, Ctrl-\ and
// Ctrl-Z (ISIG), no Ctrl-V quoting (IEXTEN).
constexpr tcflag_t kLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
// Control: eight data bits, no parity.
constexpr tcflag_t kControlOff = CSIZE | PARENB;
constexpr tcflag_t kControlOn = CS8;

// Where the three uses differ from the common raw mode above.
struct RawVariant {
    RawUse use;
    tcflag_t inputOff;     // beyond kInputOff
    tcflag_t inputOn;
    tcflag_t controlOff;   // beyond kControlOff
    tcflag_t controlOn;    // beyond kControlOn
    // VMIN (VTIME is always 0). 0: a read returns at once with what is there, possibly
    // nothing. 1: a read returns once at least one byte is there.
    cc_t minimumRead;
};

constexpr RawVariant kVariants[] = {
    // The console: its descriptor stays blocking, because the operator's shell gets this very
    // descriptor as its standard input and output; VMIN 0 makes the door's reads return at
    // once instead. The door reads it only when poll says it is readable, and a first read of
    // nothing then means the terminal has gone. IXOFF (the kernel sending Ctrl-S and Ctrl-Q when
    // its input queue fills) stays as the sysop has it: only the sysop's own terminal would see
    // those bytes.
    {RawUse::Console, 0, 0, 0, 0, 0},
    // A caller's terminal line: IXOFF off as well, since any byte the kernel sent on its own
    // would reach the caller. VMIN 1: the line is read only when poll says a read will not
    // wait, and the line takes a read of nothing as the caller's end of file.
    {RawUse::CallerTerminal, IXOFF, 0, 0, 0, 1},
    // A serial device, as a caller's terminal line (IXOFF off, VMIN 1: the device is opened
    // non-blocking, so an empty read is EAGAIN, never the zero the line takes for its end) and
    // the line itself:
    // - IXANY off: every flow-control bit of the device is off (it does nothing without IXON).
    // - IGNPAR on: a character received with a framing error (noise on the wire) is dropped
    //   rather than handed on as a NUL. Only a real UART has such errors.
    // - 8N1 in full (PARODD, CSTOPB off); the driver then programs rate, data bits, parity and
    //   stop bits itself.
    // - HUPCL off: closing the device leaves DTR raised, so the BBS keeps the call.
    // - CRTSCTS off: the driver reads CTS and waits on it itself, as on the UART it programs.
    // - CREAD on: the receiver runs. CLOCAL on: the kernel neither waits for DCD nor hangs up
    //   when it drops; the door reads DCD itself.
    // The console and a pseudo-terminal line have no wire: their control modes beyond the
    // character size mean nothing and stay as found.
    {RawUse::SerialDevice, IXOFF | IXANY, IGNPAR, PARODD | CSTOPB | HUPCL | CRTSCTS, CREAD | CLOCAL, 1},
};

const RawVariant& VariantFor(RawUse use) {
    for (const RawVariant& variant : kVariants) {
        if (variant.use == use) return variant;
    }
    return kVariants[0];
}

}  // namespace

termios RawModes(const termios& found, RawUse use) {
    const RawVariant& variant = VariantFor(use);
    termios modes = found;
    modes.c_iflag &= ~(kInputOff | variant.inputOff);
    modes.c_iflag |= variant.inputOn;
    modes.c_oflag &= ~kOutputOff;
    modes.c_lflag &= ~kLocalOff;
    modes.c_cflag &= ~(kControlOff | variant.controlOff);
    modes.c_cflag |= kControlOn | variant.controlOn;
    modes.c_cc[VMIN] = variant.minimumRead;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace host
