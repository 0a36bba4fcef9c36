// The drop file DOOR.SYS.
#pragma once

#include <cstdint>
#include <string>

namespace door {

int16_t ReadDropFile();

// Whether the caller's line was named for this run (on the command line): then a drop file
// whose line 1 gives port 0 (COM0:, which BBS packages write for callers not on a serial port)
// is a call on that line, served as on COM1; otherwise port 0 is a local session. Kept across
// runs.
void SetPortZeroOnCallerLine(bool onLine);
std::string TrimField(const std::string& text);
std::string Capitalise(const std::string& text);

}  // namespace door
