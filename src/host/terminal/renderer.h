// Draws the machine's cell screen on a real terminal: code page 437 as UTF-8, PC attributes as
// 16-colour SGR, only the cells that changed, the cursor where the model has it. A character
// typed where the cursor stands costs its own bytes only: the renderer remembers where the
// terminal's cursor is and which colours it has, and moves or recolours only when needed. The 80 x 25
// screen is mapped onto the terminal's size: at the top left of a larger one; on 24 rows the
// status rows stay at the bottom and the conversation area loses one row (the one the cursor
// is not near); below 80 x 24 a one-line notice says what size is needed.
#pragma once

#include <optional>
#include <string>

#include "door/status.h"
#include "pc/backends.h"

namespace host {

// The smallest terminal the screen fits on, and the rows of the status area.
constexpr int kMinimumRows = pc::kScreenRows - 1;
constexpr int kMinimumColumns = pc::kScreenColumns;
constexpr int kConversationRows = door::kFirstStatusRow;

struct TerminalSize {
    int rows = pc::kScreenRows;
    int columns = pc::kScreenColumns;
    bool operator==(const TerminalSize&) const = default;
};

// Which model rows the terminal shows: every row from firstRow on, except that hiddenRows
// conversation rows are left out at the end of the conversation area.
struct ScreenView {
    int firstRow = 0;      // the conversation row on the terminal's top row
    int hiddenRows = 0;    // conversation rows that do not fit (0, or 1 on 24 rows)
    bool operator==(const ScreenView&) const = default;
};

// The SGR sequence for a PC attribute: bits 0 to 3 the foreground (bit 3 bright), bits 4 to 6
// the background, bit 7 blink.
std::string AttributeSgr(uint8_t attribute);

// What a terminal holds besides its cells, as far as the renderer knows it: where its cursor
// stands, whether the cursor shows, and the attribute its colours were last set for. -1 is
// not known (a cursor waiting at the right edge after column 80 stands nowhere known).
struct TerminalPen {
    int row = -1, column = -1;
    int shown = -1;        // 1 shown, 0 hidden
    int attribute = -1;
};

// The bytes that turn a terminal showing previous into one showing next through the view.
// Without a previous screen the terminal is cleared and everything drawn; rows marked in
// next.redrawRows are drawn whole. Nothing to do gives an empty string. With a pen the frame
// starts from what the pen knows of the terminal and leaves the pen as the terminal is after
// it; without one, the terminal's cursor is taken to stand where previous has it, its colours
// and the cursor's visibility as not known.
std::string RenderFrame(const pc::ScreenState* previous, const pc::ScreenState& next,
                        const ScreenView& view = {}, TerminalPen* pen = nullptr);

// The notice a terminal below 80 x 24 shows in place of the screen.
std::string SizeNotice(const TerminalSize& size);

// Remembers what the terminal shows, so that each frame sends only the changes.
class Renderer {
public:
    std::string Frame(const pc::ScreenState& next);
    // The next frame draws everything (after the terminal was used by something else).
    void Invalidate() { drawn_ = false; }
    // The terminal's new size; the next frame draws everything.
    void Resize(const TerminalSize& size);
    // Everything drawn again for the screen last shown (after a resize); empty before the
    // first frame.
    std::string Redraw();
    // The bytes that leave the terminal usable after the door: colours reset, cursor shown and
    // placed on the line below the screen, so the last screen stays readable.
    std::string ResetSequence() const;
    const TerminalSize& size() const { return size_; }

private:
    bool Fits() const;
    ScreenView ViewFor(const pc::ScreenState& next) const;

    std::optional<pc::ScreenState> shown_;
    bool drawn_ = false;   // shown_ is what the terminal shows (not just remembered)
    TerminalSize size_;
    ScreenView view_;
    TerminalPen pen_;
};

}  // namespace host
