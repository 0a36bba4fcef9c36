// The renderer. Each frame hides the cursor while it draws, moves only where a run of changed
// cells begins, sends an attribute only when it differs from the last one sent, and ends with
// the cursor placed and shown as the model has it.
#include "host/terminal/renderer.h"

#include <algorithm>

#include "host/terminal/cp437.h"

namespace host {
namespace {

// PC colour order (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6, light grey 7) to the
// ANSI order (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6, white 7).
constexpr int kPcToAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr const char* kClear = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendMove(std::string& out, int row, int column) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
}

bool Visible(const ScreenView& view, int row) {
    if (row >= kConversationRows) return true;
    return row >= view.firstRow && row < view.firstRow + kConversationRows - view.hiddenRows;
}

int TerminalRow(const ScreenView& view, int row) {
    return row < kConversationRows ? row - view.firstRow : row - view.hiddenRows;
}

bool CursorShown(const pc::ScreenState& screen, const ScreenView& view) {
    return screen.cursorVisible && Visible(view, screen.cursorRow);
}

void AppendCursor(std::string& out, const pc::ScreenState& next, const ScreenView& view) {
    if (CursorShown(next, view)) {
        AppendMove(out, TerminalRow(view, next.cursorRow), next.cursorColumn);
        out += "\x1b[?25h";
    } else {
        out += "\x1b[?25l";
    }
}

bool CursorDiffers(const pc::ScreenState& a, const pc::ScreenState& b, const ScreenView& view) {
    if (CursorShown(a, view) != CursorShown(b, view)) return true;
    return CursorShown(b, view) && (a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn);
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

std::string RenderFrame(const pc::ScreenState* previous, const pc::ScreenState& next,
                        const ScreenView& view) {
    std::string out;
    bool full = previous == nullptr;
    if (full) out += kClear;

    int sentAttribute = -1;     // unknown: the first cell sends its attribute
    int atRow = -1, atColumn = -1;   // where the terminal's cursor is, -1 unknown
    bool drew = false;
    for (int row = 0; row < pc::kScreenRows; ++row) {
        if (!Visible(view, row)) continue;
        const int onTerminal = TerminalRow(view, row);
        const bool wholeRow = full || (next.redrawRows >> row & 1) != 0;
        for (int column = 0; column < pc::kScreenColumns; ++column) {
            const pc::Cell& cell = next.At(row, column);
            if (!wholeRow && previous->At(row, column) == cell) continue;
            if (!drew && !full) out += "\x1b[?25l";
            drew = true;
            if (onTerminal != atRow || column != atColumn) AppendMove(out, onTerminal, column);
            if (cell.attr != sentAttribute) {
                out += AttributeSgr(cell.attr);
                sentAttribute = cell.attr;
            }
            AppendCp437AsUtf8(out, cell.ch);
            atRow = onTerminal;
            // After column 79 the terminal's cursor waits at the edge: the next cell moves.
            atColumn = column + 1 < pc::kScreenColumns ? column + 1 : -1;
        }
    }
    if (full || drew || CursorDiffers(*previous, next, view)) AppendCursor(out, next, view);
    return out;
}

std::string SizeNotice(const TerminalSize& size) {
    std::string text = "Needs a terminal of at least " + std::to_string(kMinimumColumns) + "x" +
                       std::to_string(kMinimumRows) + ", this one is " + std::to_string(size.columns) +
                       "x" + std::to_string(size.rows);
    if (size.columns > 0 && text.size() > size_t(size.columns)) text.resize(size_t(size.columns));
    return text;
}

bool Renderer::Fits() const { return size_.rows >= kMinimumRows && size_.columns >= kMinimumColumns; }

// On 24 rows the view keeps its first row while the cursor stays in view, so that the
// conversation does not jump; it moves just enough to bring the cursor's row back.
ScreenView Renderer::ViewFor(const pc::ScreenState& next) const {
    if (size_.rows >= pc::kScreenRows) return ScreenView{};
    const int hidden = pc::kScreenRows - size_.rows;
    const int shownRows = kConversationRows - hidden;
    int first = view_.hiddenRows == hidden ? view_.firstRow : hidden;
    const int cursor = next.cursorRow;
    if (cursor < kConversationRows) {
        if (cursor < first) first = cursor;
        if (cursor >= first + shownRows) first = cursor - shownRows + 1;
    }
    return ScreenView{first, hidden};
}

std::string Renderer::Frame(const pc::ScreenState& next) {
    if (!Fits()) {
        std::string out;
        if (!drawn_) out = std::string(kClear) + SizeNotice(size_);
        shown_ = next;
        drawn_ = true;
        return out;
    }
    const ScreenView view = ViewFor(next);
    const bool full = !shown_ || !drawn_ || view != view_;
    std::string out = RenderFrame(full ? nullptr : &*shown_, next, view);
    view_ = view;
    shown_ = next;
    shown_->redrawRows = 0;
    drawn_ = true;
    return out;
}

void Renderer::Resize(const TerminalSize& size) {
    size_ = size;
    drawn_ = false;
}

std::string Renderer::Redraw() {
    if (!shown_) return "";
    drawn_ = false;
    const pc::ScreenState screen = *shown_;
    return Frame(screen);
}

std::string Renderer::ResetSequence() const {
    const int row = Fits() ? std::min(size_.rows, pc::kScreenRows) : 1;
    return "\x1b[0m\x1b[?25h\x1b[" + std::to_string(row) + ";1H\r\n";
}


}  // namespace host
