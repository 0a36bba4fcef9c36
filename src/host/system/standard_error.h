// Standard error as the place the stand-in PC's error lines go (a BBS logs them).
#pragma once

#include <string>

namespace host {

// Writes the text and a line end to standard error in one write, so that the lines of a BBS's
// log never mix.
void WriteStandardErrorLine(const std::string& text);

}  // namespace host
