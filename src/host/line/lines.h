// The caller's connection on Linux: serial device, inherited descriptor, standard input and
// output, one telnet caller on a listening loopback socket, or a connection the door makes to
// a bridge the BBS listens on (over TCP or on a Unix socket), with the telnet filter.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "host/system/real_clock.h"
#include "pc/backends.h"

namespace host {

struct LineSpec {
    enum class Kind { Default, Tty, Fd, Stdio, Listen, Connect, None } kind = Kind::Default;
    std::string path;     // Tty; Connect to a Unix socket (an absolute path, host empty)
    int fd = -1;          // Fd
    std::string host;     // Connect: a name or address (an IPv6 address without brackets)
    int port = 0;         // Listen, Connect
    bool telnet = false;  // --telnet (always on for Listen)
};

// Parses the text after --line ("tty:PATH", "fd:N", "stdio", "listen:PORT", "connect:HOST:PORT",
// "connect:/PATH", "none"). Sets the
// kind and its value; `telnet` is left as it was (--telnet is an option of its own). On failure
// spec is unchanged and error holds one line.
bool ParseLineSpec(const std::string& text, LineSpec& spec, std::string& error);

// Opens the line (for Listen: prints one line to standard error and waits for the one caller).
// For Connect: connects to HOST:PORT, or to the Unix socket at PATH (waits for the connection).
// The telnet filter sits on Listen always, on Fd, Stdio and Connect when spec.telnet is set. Default
// and None open nothing here: null with an empty error (for Default see OpenDefaultComLines;
// None leaves the machine without serial hardware). Otherwise null with a one-line reason in
// error when the line cannot be opened ("descriptor 5 is not open").
std::unique_ptr<pc::Line> OpenLine(const LineSpec& spec, RealClock& clock, std::string& error);

// The devices of COM1 to COM4 when --line names no line.
inline constexpr std::array<const char*, 4> kDefaultComDevices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                                                  "/dev/ttyS3"};

// The default wiring without --line: COM1 to COM4 are kDefaultComDevices. Each device that
// exists and opens as a terminal gives a line (its settings untouched until the driver programs
// that port); the others give null, so that no UART answers at that COM address and opening the
// port fails as on a PC without it.
std::array<std::unique_ptr<pc::Line>, 4> OpenDefaultComLines(RealClock& clock);


// Called about every tenth of a second while a line's send waits on the caller, so that the
// door's time limit, its operator and the signals still act. It runs inside the line's flush,
// inside the serial hook, inside a service point (often a driver's port write), and it may end
// the program: pc::ProgramEnd then leaves through all of them. Empty for none (the door is not
// running).
void SetSendWaitService(std::function<void()> service);

// Gives a caller's terminal (a stdio line on the BBS's pseudo-terminal) its settings back.
// Idempotent; the line's destructor and exit() call it (signal handlers restore it through the
// saved terminals, saved_terminals.h).
void RestoreLineTerminal();

}  // namespace host
