// Which terminal is the operator's console: --console auto (the controlling terminal, when
// there is one in the foreground and it is not the caller's line), none, or a device path.
#pragma once

#include <string>

#include "host/line/lines.h"

namespace host {

struct ConsoleSpec {
    enum class Kind { Auto, None, Path } kind = Kind::Auto;
    std::string path;
};

// Parses the text after --console.
bool ParseConsoleSpec(const std::string& text, ConsoleSpec& spec, std::string& error);

// Opens the console device. Returns the descriptor; -1 with an empty error when there is no
// console to be had (none, or auto without a usable terminal); -1 with a one-line reason
// when an explicitly named device cannot be used.
int OpenConsoleDevice(const ConsoleSpec& spec, const LineSpec& line, std::string& error);

}  // namespace host
