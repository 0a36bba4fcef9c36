// The main program: start-up, greeting, and the run that every way out returns from.
#pragma once

#include <string>

#include "door/session.h"

namespace chat {

// Runs the door on the current machine with the command-line tail (the configuration file's
// path) and the host's settings for the run; returns the exit code. Every module starts from
// its state at program start.
int RunVelora(const std::string& commandTail, const door::HostSettings& host = {});

}  // namespace chat
