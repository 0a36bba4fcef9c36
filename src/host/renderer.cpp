// The renderer. Each frame hides the cursor while it draws, moves only where a run of changed
// cells begins, sends an attribute only when it differs from the last one sent, and ends with
// the cursor placed and shown as the model has it.
#include "host/renderer.h"

#include "host/cp437.h"

namespace host {
namespace {

// PC colour order (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6, light grey 7) to the
// ANSI order (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6, white 7).
constexpr int kPcToAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendMove(std::string& out, int row, int column) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
}

void AppendCursor(std::string& out, const pc::ScreenState& next) {
    if (next.cursorVisible) {
        AppendMove(out, next.cursorRow, next.cursorColumn);
        out += "\x1b[?25h";
    } else {
        out += "\x1b[?25l";
    }
}

bool CursorDiffers(const pc::ScreenState& a, const pc::ScreenState& b) {
    if (a.cursorVisible != b.cursorVisible) return true;
    return b.cursorVisible && (a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn);
}

}  // namespace

std::string AttributeSgr(uint8_t attribute) {
    int foreground = attribute & 0x07;
    bool bright = (attribute & 0x08) != 0;
    int background = (attribute >> 4) & 0x07;
    bool blink = (attribute & 0x80) != 0;
    std::string out = "\x1b[0;";
    if (blink) out += "5;";
    AppendNumber(out, (bright ? 90 : 30) + kPcToAnsiColour[foreground]);
    out += ';';
    AppendNumber(out, 40 + kPcToAnsiColour[background]);
    out += 'm';
    return out;
}

std::string RenderFrame(const pc::ScreenState* previous, const pc::ScreenState& next) {
    std::string out;
    bool full = previous == nullptr;
    if (full) out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";

    int sentAttribute = -1;     // unknown: the first cell sends its attribute
    int atRow = -1, atColumn = -1;   // where the terminal's cursor is, -1 unknown
    bool drew = false;
    for (int row = 0; row < pc::kScreenRows; ++row) {
        for (int column = 0; column < pc::kScreenColumns; ++column) {
            const pc::Cell& cell = next.At(row, column);
            if (!full && previous->At(row, column) == cell) continue;
            if (!drew && !full) out += "\x1b[?25l";
            drew = true;
            if (row != atRow || column != atColumn) AppendMove(out, row, column);
            if (cell.attr != sentAttribute) {
                out += AttributeSgr(cell.attr);
                sentAttribute = cell.attr;
            }
            AppendCp437AsUtf8(out, cell.ch);
            atRow = row;
            // After column 79 the terminal's cursor waits at the edge: the next cell moves.
            atColumn = column + 1 < pc::kScreenColumns ? column + 1 : -1;
        }
    }
    if (full || drew || CursorDiffers(*previous, next)) AppendCursor(out, next);
    return out;
}

std::string ResetSequence() { return "\x1b[0m\x1b[?25h\x1b[25;1H\r\n"; }

std::string Renderer::Frame(const pc::ScreenState& next) {
    std::string out = RenderFrame(shown_ ? &*shown_ : nullptr, next);
    shown_ = next;
    return out;
}

}  // namespace host
