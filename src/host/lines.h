// The caller's connection on Linux: serial device, inherited descriptor, standard input and
// output, or one telnet caller on a listening loopback socket, with the telnet filter.
#pragma once

#include <memory>
#include <string>

#include "host/real_clock.h"
#include "pc/backends.h"

namespace host {

struct LineSpec {
    enum class Kind { Default, Tty, Fd, Stdio, Listen, None } kind = Kind::Default;
    std::string path;     // Tty
    int fd = -1;          // Fd
    int port = 0;         // Listen
    bool telnet = false;  // --telnet (always on for Listen)
};

// Parses the text after --line ("tty:PATH", "fd:N", "stdio", "listen:PORT", "none").
bool ParseLineSpec(const std::string& text, LineSpec& spec, std::string& error);

// Opens the line (for Listen: waits for the one caller). Default opens nothing here: COM1 to
// COM4 are then /dev/ttyS0 to /dev/ttyS3, opened by OpenDefaultComLine when a port is named.
// Returns null with a one-line reason in error when it cannot be opened.
std::unique_ptr<pc::Line> OpenLine(const LineSpec& spec, RealClock& clock, std::string& error);

}  // namespace host
