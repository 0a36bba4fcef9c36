// Window operations on the 80 x 25 cell screen, shared by the video BIOS and the ANSI console.
#pragma once

#include <cstdint>

#include "pc/backends.h"

namespace pc {

// Scrolls the window (inclusive corners, clipped to the screen) up by lines; 0 or more lines
// than the window holds clears it. Blanked cells get the attribute.
void ScrollWindowUp(ScreenState& screen, int top, int left, int bottom, int right, int lines,
                    uint8_t attribute);
// Blanks the cells from (row, column) to (lastRow, lastColumn) in reading order, inclusive.
void BlankCells(ScreenState& screen, int row, int column, int lastRow, int lastColumn,
                uint8_t attribute);

}  // namespace pc
