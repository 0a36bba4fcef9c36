// The main program: start-up, greeting, and the run that every way out returns from.
#pragma once

#include <string>

namespace chat {

// Runs the door on the current machine with the command-line tail (the configuration file's
// path); returns the exit code. Every module starts from its state at program start.
int RunVelora(const std::string& commandTail);

}  // namespace chat
