// The whole program as main() runs it: options, the real backends, the stand-in PC, the door.
#pragma once

namespace host {

// Returns the exit code: the door's (0), 2 for a command line or a device that cannot be used.
int RunProgram(int argc, char** argv);

}  // namespace host
