// The renderer. Each frame moves the terminal's cursor only where it does not already stand at
// the next changed cell (bridging short gaps of a row by sending their cells again), hides the
// cursor only while it jumps about to draw elsewhere, sends an attribute only when it differs
// from the colours the terminal has, and ends with the cursor placed and shown as the model
// has it.
#include "host/terminal/renderer.h"

#include <algorithm>
#include <cstring>

#include "host/terminal/cp437.h"

namespace host {
namespace {

// PC colour order (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6, light grey 7) to the
// ANSI order (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6, white 7).
constexpr int kPcToAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr const char* kClear = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

std::string AbsoluteMove(int row, int column) {
    std::string out = "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
    return out;
}

// A move along the row: "\x1b[C" one column right, "\x1b[5D" five left.
std::string RelativeMove(int columns) {
    std::string out = "\x1b[";
    const int distance = columns < 0 ? -columns : columns;
    if (distance > 1) AppendNumber(out, distance);
    out += columns < 0 ? 'D' : 'C';
    return out;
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

// Writes a frame onto a terminal whose state the pen holds, keeping the pen up to date.
class FrameWriter {
public:
    FrameWriter(std::string& out, TerminalPen& pen, const pc::ScreenState& next)
        : out_(out), pen_(pen), next_(next) {}

    // Brings the terminal's cursor to a cell (a terminal row and a column) the cheapest way:
    // on its own row by sending the cells between again when they are in the pen's colours,
    // or by a move along the row; elsewhere by its absolute position, for which a cursor that
    // shows is hidden first when the frame is drawing (it would flicker across the screen).
    void MoveTo(int terminalRow, int modelRow, int column, bool hideToJump) {
        if (pen_.row == terminalRow && pen_.column == column) return;
        const std::string absolute = AbsoluteMove(terminalRow, column);
        if (pen_.row == terminalRow && pen_.column >= 0) {
            const std::string relative = RelativeMove(column - pen_.column);
            if (column > pen_.column && ResendFits(modelRow, column, relative.size())) {
                for (int k = pen_.column; k < column; ++k) AppendCp437AsUtf8(out_, next_.At(modelRow, k).ch);
                pen_.column = column;
                return;
            }
            if (relative.size() < absolute.size()) {
                out_ += relative;
                pen_.column = column;
                return;
            }
        }
        if (hideToJump && pen_.shown != 0) {
            out_ += "\x1b[?25l";
            pen_.shown = 0;
        }
        out_ += absolute;
        pen_.row = terminalRow;
        pen_.column = column;
    }

    void Put(const pc::Cell& cell, int column) {
        if (cell.attr != pen_.attribute) {
            out_ += AttributeSgr(cell.attr);
            pen_.attribute = cell.attr;
        }
        AppendCp437AsUtf8(out_, cell.ch);
        // After column 80 the terminal's cursor waits at the edge: the next cell moves.
        pen_.column = column + 1 < pc::kScreenColumns ? column + 1 : -1;
    }

    void ShowCursor(bool shown) {
        if (pen_.shown == int(shown)) return;
        out_ += shown ? "\x1b[?25h" : "\x1b[?25l";
        pen_.shown = int(shown);
    }

private:
    // Whether the cells from the pen's column up to `column` can be sent again in the pen's
    // colours in no more bytes than a move of `moveBytes`.
    bool ResendFits(int modelRow, int column, size_t moveBytes) const {
        if (pen_.attribute < 0 || size_t(column - pen_.column) > moveBytes) return false;
        size_t bytes = 0;
        for (int k = pen_.column; k < column; ++k) {
            const pc::Cell& cell = next_.At(modelRow, k);
            if (cell.attr != pen_.attribute) return false;
            std::string glyph;
            AppendCp437AsUtf8(glyph, cell.ch);
            bytes += glyph.size();
        }
        return bytes <= moveBytes;
    }

    std::string& out_;
    TerminalPen& pen_;
    const pc::ScreenState& next_;
};

bool CursorDiffers(const pc::ScreenState& a, const pc::ScreenState& b, const ScreenView& view) {
    if (CursorShown(a, view) != CursorShown(b, view)) return true;
    return CursorShown(b, view) && (a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn);
}

// The conversation rows the terminal shows: the first and the last (model rows).
int FirstShownConversationRow(const ScreenView& view) { return view.firstRow; }
int LastShownConversationRow(const ScreenView& view) { return view.firstRow + kConversationRows - view.hiddenRows - 1; }

// A cell is its two bytes, so rows compare as memory.
static_assert(sizeof(pc::Cell) == 2);
bool SameRow(const pc::ScreenState& a, int rowOfA, const pc::ScreenState& b, int rowOfB) {
    return std::memcmp(&a.At(rowOfA, 0), &b.At(rowOfB, 0), pc::kScreenColumns * sizeof(pc::Cell)) == 0;
}

// A scroll pays when it leaves this many rows fewer to draw: it costs about one row (the
// rows' margins, the colour and the line feeds).
constexpr int kRowsAScrollSaves = 4;

// What a scroll of the shown conversation rows is: how many rows they move up (0: none) and
// the attribute the rows it opens are blanked in.
struct ConversationScroll {
    int lines = 0;
    uint8_t blank = 0;
};

bool RowIsBlank(const pc::ScreenState& screen, int row, uint8_t attribute) {
    for (int column = 0; column < pc::kScreenColumns; ++column) {
        if (!(screen.At(row, column) == pc::Cell{' ', attribute})) return false;
    }
    return true;
}

// Whether next is previous with its shown conversation rows moved up some rows, as good as:
// far fewer rows differ that way than as they stand. The rows a scroll opens count as blank
// in the attribute of the area's last cell, the one a line feed at the bottom blanks them in.
ConversationScroll ScrolledUp(const pc::ScreenState& previous, const pc::ScreenState& next, const ScreenView& view) {
    const int first = FirstShownConversationRow(view), last = LastShownConversationRow(view);
    int asTheyStand = 0;
    for (int row = first; row <= last; ++row) {
        if (!SameRow(previous, row, next, row)) ++asTheyStand;
    }
    // Typing changes a row or two: not worth looking further.
    if (asTheyStand <= kRowsAScrollSaves + 1) return {};
    const uint8_t blank = next.At(last, pc::kScreenColumns - 1).attr;
    ConversationScroll best;
    int fewest = asTheyStand;
    for (int lines = 1; first + lines <= last; ++lines) {
        int differ = 0;
        for (int row = first; row <= last && differ < fewest; ++row) {
            const bool same = row + lines <= last ? SameRow(previous, row + lines, next, row) : RowIsBlank(next, row, blank);
            if (!same) ++differ;
        }
        if (differ < fewest) {
            fewest = differ;
            best = ConversationScroll{lines, blank};
        }
    }
    return fewest + kRowsAScrollSaves <= asTheyStand ? best : ConversationScroll{};
}

// Scrolls the terminal's shown conversation rows up (line feeds at the bottom of a scrolling
// region, in the colours the rows it opens are blanked in: a terminal blanks them in the
// colours it has) and moves the rows of screen, what the terminal shows, the same way.
void ScrollConversation(std::string& out, TerminalPen& pen, pc::ScreenState& screen, const ScreenView& view,
                        const ConversationScroll& scroll) {
    const int first = FirstShownConversationRow(view), last = LastShownConversationRow(view);
    const int top = TerminalRow(view, first), bottom = TerminalRow(view, last);
    if (pen.shown != 0) out += "\x1b[?25l";
    out += "\x1b[";
    AppendNumber(out, top + 1);
    out += ';';
    AppendNumber(out, bottom + 1);
    out += 'r';
    if (pen.attribute != scroll.blank) out += AttributeSgr(scroll.blank);
    out += AbsoluteMove(bottom, 0);
    out.append(size_t(scroll.lines), '\n');
    out += "\x1b[r";
    // Setting the margins sends the cursor home; what else the terminal did is not known.
    pen = TerminalPen{-1, -1, 0, scroll.blank};
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < pc::kScreenColumns; ++column) {
            screen.At(row, column) =
                row + scroll.lines <= last ? screen.At(row + scroll.lines, column) : pc::Cell{' ', scroll.blank};
        }
    }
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
                        const ScreenView& view, TerminalPen* pen) {
    TerminalPen assumed;
    if (pen == nullptr) {
        pen = &assumed;
        if (previous != nullptr && CursorShown(*previous, view)) {
            assumed.row = TerminalRow(view, previous->cursorRow);
            assumed.column = previous->cursorColumn;
        }
    }
    std::string out;
    const bool full = previous == nullptr;
    if (full) {
        out += kClear;
        *pen = TerminalPen{0, 0, 0, -1};
    } else if (next.redrawRows != 0) {
        // Rows are repainted because the terminal may show something else there: where its
        // cursor is and which colours it has are no longer known either.
        *pen = TerminalPen{};
    }

    FrameWriter writer(out, *pen, next);
    bool drew = false;
    // After a scroll of the conversation rows the changes are those against the rows moved up.
    std::optional<pc::ScreenState> scrolled;   // made only for a scroll: a screen is 4 kB
    const uint32_t wholeRows = full ? ~uint32_t(0) : next.redrawRows;
    const ConversationScroll scroll =
        !full && next.redrawRows == 0 ? ScrolledUp(*previous, next, view) : ConversationScroll{};
    if (scroll.lines > 0) {
        scrolled = *previous;
        ScrollConversation(out, *pen, *scrolled, view, scroll);
        previous = &*scrolled;
        drew = true;
    }
    for (int row = 0; row < pc::kScreenRows; ++row) {
        if (!Visible(view, row)) continue;
        const int onTerminal = TerminalRow(view, row);
        const bool wholeRow = (wholeRows >> row & 1) != 0;
        if (!wholeRow && SameRow(*previous, row, next, row)) continue;
        for (int column = 0; column < pc::kScreenColumns; ++column) {
            const pc::Cell& cell = next.At(row, column);
            if (!wholeRow && previous->At(row, column) == cell) continue;
            writer.MoveTo(onTerminal, row, column, true);
            writer.Put(cell, column);
            drew = true;
        }
    }
    if (!full && !drew && !CursorDiffers(*previous, next, view)) return out;
    if (CursorShown(next, view)) {
        writer.MoveTo(TerminalRow(view, next.cursorRow), next.cursorRow, next.cursorColumn, false);
        writer.ShowCursor(true);
    } else {
        writer.ShowCursor(false);
    }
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
        pen_ = TerminalPen{};
        shown_ = next;
        drawn_ = true;
        return out;
    }
    const ScreenView view = ViewFor(next);
    const bool full = !shown_ || !drawn_ || view != view_;
    std::string out = RenderFrame(full ? nullptr : &*shown_, next, view, &pen_);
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
