// Standard error as the place the stand-in PC's error lines go (a BBS logs them).
#pragma once

#include <string>

namespace host {

// Writes the text and a line end to standard error in one write, so that the lines of a BBS's
// log never mix.
void WriteStandardErrorLine(const std::string& text);

// While a full screen is drawn on the terminal that standard error also writes to, a line
// written there would land among the screen's cells: from Hold on, lines wait, and Release
// writes them (once the screen has been given back, so they appear below it).
void HoldStandardErrorLines();
void ReleaseStandardErrorLines();

}  // namespace host
