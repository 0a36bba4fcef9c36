// Window operations on the cell screen.
#include "pc/bios/cell_screen.h"

#include <algorithm>

namespace pc {

// Edits the cell screen in place: one function shifts a window's rows up and blanks the rows left
// free, the other blanks a run of cells in reading order. Both clip to the screen first and leave
// the cursor alone.
void ScrollWindowUp(ScreenState& screen, int top, int left, int bottom, int right, int lines,
                    uint8_t attribute) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kScreenRows - 1);
    right = std::min(right, kScreenColumns - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;   // a clear
    // Goes top to bottom so that each source row is read before it is overwritten.
    for (int row = top; row <= bottom; ++row) {
        const int source = row + lines;
        for (int column = left; column <= right; ++column) {
            screen.At(row, column) =
                source <= bottom ? screen.At(source, column) : Cell{' ', attribute};
        }
    }
}

void BlankCells(ScreenState& screen, int row, int column, int lastRow, int lastColumn,
                uint8_t attribute) {
    int first = row * kScreenColumns + column;
    int last = lastRow * kScreenColumns + lastColumn;
    // Clips the index rather than the column, so one run can span several rows.
    first = std::max(first, 0);
    last = std::min(last, kScreenRows * kScreenColumns - 1);
    for (int i = first; i <= last; ++i) screen.cells[i] = Cell{' ', attribute};
}

}  // namespace pc
