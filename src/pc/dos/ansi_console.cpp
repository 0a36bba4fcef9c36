// The ANSI console model: what an ANSI console driver makes of DOS console output.
#include "pc/dos/ansi_console.h"

#include <algorithm>
#include <utility>

#include "pc/bios/cell_screen.h"

namespace pc {
namespace {

// Interprets console output one byte at a time and applies it to a cell screen and its cursor. Put
// drives a state machine: plain bytes are printed, while escape sequences are collected over as
// many calls as they take and then dispatched on their final byte. Parser state, graphic rendition
// and the saved cursor live in the console object; the cells and the live cursor belong to the
// screen passed in. Printing and erasing both take their colours from the current rendition, but a
// scroll blanks with the default attribute.
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCancel = 0x18;      // CAN: aborts a sequence
constexpr uint8_t kSubstitute = 0x1A;  // SUB: aborts a sequence
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kDelete = 0x7F;

constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kScreenColumns - 1;

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as PC
// attribute colour bits (blue 1, green 2, red 4).
constexpr std::array<uint8_t, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsC0(uint8_t byte) { return byte < 0x20; }

}  // namespace

uint8_t AnsiConsole::Attribute() const {
    int foreground = kPcColour[foreground_];
    int background = kPcColour[background_];
    // Only the colours trade places; bold and blink keep their bits, so the default 0x07 reversed
    // is 0x70. Without reverse, bold with colours 33 and 44 gives blue 1 shifted to 0x10, plus
    // 0x08, plus yellow 6: 0x1E.
    if (reverse_) std::swap(foreground, background);
    return uint8_t((blink_ ? 0x80 : 0) | (background << 4) | (bold_ ? 0x08 : 0) | foreground);
}

void AnsiConsole::Put(uint8_t byte, ScreenState& screen) {
    // These three act the same in every state.
    if (byte == kEscape) {
        // An escape in the middle of a sequence drops that sequence and starts a new one.
        state_ = State::Escape;
        intermediate_ = false;
        return;
    }
    // In the ground state these two bytes fall through and are printed as glyphs.
    if ((byte == kCancel || byte == kSubstitute) && state_ != State::Ground) {
        state_ = State::Ground;
        return;
    }
    if (IsC0(byte) && state_ != State::Ground) {
        Execute(byte, screen);   // a control inside a sequence acts and leaves the sequence be
        return;
    }

    switch (state_) {
    case State::Ground:
        if (IsC0(byte)) Execute(byte, screen);
        else Print(byte, screen);
        return;

    case State::Escape:
        if (byte == '[') {
            StartSequence();
            state_ = State::CsiParameters;
        } else if (byte >= 0x20 && byte <= 0x2F) {
            // Starts a sequence such as ESC ( B, which is swallowed whole so that its last byte
            // does not show up as text.
            state_ = State::EscapeIntermediate;
        } else if (byte == kDelete) {
            // ignored inside a sequence
        } else {
            // Any other byte completes a two-byte sequence, so the parser is back in the ground
            // state whether or not EscapeFinal knows it.
            state_ = State::Ground;
            EscapeFinal(byte, screen);
        }
        return;

    case State::EscapeIntermediate:
        if (byte >= 0x30 && byte != kDelete) state_ = State::Ground;   // unknown: consumed
        return;

    case State::CsiParameters:
        if (byte >= '0' && byte <= '9') {
            if (parameterCount_ == 0) parameterCount_ = 1;
            if (parameterCount_ <= kMaxParameters) {
                int& value = parameters_[parameterCount_ - 1];
                // The cap is applied at every digit, so the value stays at 9999 however many
                // digits follow and the multiplication cannot overflow.
                value = std::min(value * 10 + (byte - '0'), kMaxParameterValue);
            }
        } else if (byte == ';') {
            if (parameterCount_ == 0) parameterCount_ = 1;   // an empty first parameter
            // The count stops at one past the maximum. That extra value means the surplus
            // parameters are being discarded: their digits match no slot and the first 16 stay as
            // they were.
            if (parameterCount_ < kMaxParameters + 1) ++parameterCount_;
            if (parameterCount_ <= kMaxParameters) parameters_[parameterCount_ - 1] = 0;
        } else if (byte >= '<' && byte <= '?') {
            privateMarker_ = true;
        } else if (byte == ':') {
            state_ = State::CsiIgnore;   // sub-parameters: not a sequence this console knows
        } else if (byte >= 0x20 && byte <= 0x2F) {
            intermediate_ = true;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
            // A marked sequence such as ESC [ ? 2 J is consumed to its end but has no effect.
            if (!privateMarker_ && !intermediate_) CsiDispatch(byte, screen);
        } else if (byte == kDelete) {
            // ignored
        } else {
            // Only bytes from 0x80 up get here, since controls were handled before the switch. The
            // byte is dropped along with the sequence, not printed.
            state_ = State::Ground;   // a byte no sequence may hold: the sequence is dropped
        }
        return;

    case State::CsiIgnore:
        // The byte that ends the ignored sequence is swallowed too.
        if (byte >= 0x40 && byte <= 0x7E) state_ = State::Ground;
        else if (byte >= 0x80) state_ = State::Ground;
        return;
    }
}

// Clears what the previous sequence left behind; without this, its parameters and flags would leak
// into the next one.
void AnsiConsole::StartSequence() {
    parameters_.fill(0);
    parameterCount_ = 0;
    privateMarker_ = false;
    intermediate_ = false;
}

int AnsiConsole::Parameter(int index, int fallback) const {
    // The fallback covers only parameters that were never started. An empty one that was started
    // reads as 0: in ESC [ ; 5 H the row is 0 and the column 5, so callers that count from 1 must
    // raise the 0 themselves.
    if (index >= parameterCount_ || index >= kMaxParameters) return fallback;
    return parameters_[index];
}

void AnsiConsole::Execute(uint8_t control, ScreenState& screen) {
    switch (control) {
    case kCarriageReturn:
        screen.cursorColumn = 0;
        break;
    case kLineFeed:
        LineFeed(screen);
        break;
    case kBackspace:
        // Moves left without erasing, never past the first column.
        if (screen.cursorColumn > 0) --screen.cursorColumn;
        break;
    case kTab: {
        // Tab stops are every 8 columns: column 10 goes to 16. From column 72 on the next stop
        // would be 80, off the screen, so the cursor moves to the start of the next line. No cells
        // are written.
        const int next = (screen.cursorColumn / 8 + 1) * 8;
        if (next > kLastColumn) {
            screen.cursorColumn = 0;
            LineFeed(screen);
        } else {
            screen.cursorColumn = next;
        }
        break;
    }
    case kBell:
        break;
    default:
        Print(control, screen);   // shown as its code page 437 glyph
        break;
    }
}

// Keeps the column, so a new line at the left edge needs a carriage return as well. On the last
// row the text moves up and the cursor stays.
void AnsiConsole::LineFeed(ScreenState& screen) {
    if (screen.cursorRow >= kLastRow) {
        ScrollWindowUp(screen, 0, 0, kLastRow, kLastColumn, 1, kDefaultAttribute);
        screen.cursorRow = kLastRow;
    } else {
        ++screen.cursorRow;
    }
}

void AnsiConsole::Print(uint8_t glyph, ScreenState& screen) {
    screen.At(screen.cursorRow, screen.cursorColumn) = Cell{glyph, Attribute()};
    // Wraps as soon as the last column is filled, without waiting for another glyph. Filling the
    // bottom right cell therefore scrolls the screen at once.
    if (screen.cursorColumn >= kLastColumn) {
        screen.cursorColumn = 0;
        LineFeed(screen);
    } else {
        ++screen.cursorColumn;
    }
}

// ESC 7 and ESC [ s save the cursor, ESC 8 and ESC [ u put it back.
void AnsiConsole::SaveCursor(const ScreenState& screen) {
    // There is a single slot for both pairs of sequences, and it holds the position without the
    // rendition. It starts at 0, 0, so a restore with no save before it goes to the top left.
    savedRow_ = screen.cursorRow;
    savedColumn_ = screen.cursorColumn;
}

void AnsiConsole::RestoreCursor(ScreenState& screen) const {
    screen.cursorRow = savedRow_;
    screen.cursorColumn = savedColumn_;
}

void AnsiConsole::EscapeFinal(uint8_t final, ScreenState& screen) {
    switch (final) {
    case '7':
        SaveCursor(screen);
        break;
    case '8':
        RestoreCursor(screen);
        break;
    default:
        break;   // unknown: consumed and ignored
    }
}

void AnsiConsole::CsiDispatch(uint8_t final, ScreenState& screen) {
    // For the cursor moves a missing, empty or zero count means 1.
    const int count = std::max(Parameter(0, 1), 1);
    switch (final) {
    case 'm':
        SelectGraphicRendition();
        break;
    case 'A':
        screen.cursorRow = std::max(screen.cursorRow - count, 0);
        break;
    case 'B':
        screen.cursorRow = std::min(screen.cursorRow + count, kLastRow);
        break;
    case 'C':
        screen.cursorColumn = std::min(screen.cursorColumn + count, kLastColumn);
        break;
    case 'D':
        screen.cursorColumn = std::max(screen.cursorColumn - count, 0);
        break;
    case 'H':
    case 'f':
        // Parameters count from 1 and the screen from 0. Clamping before the subtraction makes 0
        // and 1 both the first row, and 999 the last.
        screen.cursorRow = std::clamp(Parameter(0, 1), 1, kScreenRows) - 1;
        screen.cursorColumn = std::clamp(Parameter(1, 1), 1, kScreenColumns) - 1;
        break;
    case 'J':
        EraseInDisplay(Parameter(0, 0), screen);
        break;
    case 'K':
        EraseInLine(Parameter(0, 0), screen);
        break;
    case 's':
        SaveCursor(screen);
        break;
    case 'u':
        RestoreCursor(screen);
        break;
    default:
        break;   // unknown: consumed and ignored
    }
}

void AnsiConsole::SelectGraphicRendition() {
    // At least one pass is made, so ESC [ m with no parameters reads a 0 and resets everything.
    // Parameters apply from left to right: 0;1;31 resets, then sets bold and red.
    const int count = std::max(std::min(parameterCount_, kMaxParameters), 1);
    for (int i = 0; i < count; ++i) {
        const int p = Parameter(i, 0);
        if (p == 0) {
            foreground_ = 7;
            background_ = 0;
            bold_ = blink_ = reverse_ = false;
        } else if (p == 1) {
            bold_ = true;
        } else if (p == 5) {
            blink_ = true;
        } else if (p == 7) {
            reverse_ = true;
        } else if (p == 22) {
            bold_ = false;
        } else if (p == 25) {
            blink_ = false;
        } else if (p == 27) {
            reverse_ = false;
        } else if (p >= 30 && p <= 37) {
            foreground_ = p - 30;
        } else if (p == 39) {
            foreground_ = 7;
        } else if (p >= 40 && p <= 47) {
            background_ = p - 40;
        } else if (p == 49) {
            background_ = 0;
        }
        // anything else: no rendition this console has
    }
}

void AnsiConsole::EraseInDisplay(int mode, ScreenState& screen) {
    // Blanked cells take the current colours: after ESC [ 44 m on the default rendition they get
    // 0x17. Modes 0 and 1 both include the cursor's own cell, and a mode other than 0, 1 or 2 does
    // nothing.
    const uint8_t attribute = Attribute();
    const int row = screen.cursorRow;
    const int column = screen.cursorColumn;
    if (mode == 0) {
        BlankCells(screen, row, column, kLastRow, kLastColumn, attribute);
    } else if (mode == 1) {
        BlankCells(screen, 0, 0, row, column, attribute);
    } else if (mode == 2) {
        // The whole screen, and the cursor goes home, as the DOS ANSI driver does.
        BlankCells(screen, 0, 0, kLastRow, kLastColumn, attribute);
        screen.cursorRow = 0;
        screen.cursorColumn = 0;
    }
}

// Takes the same modes as EraseInDisplay, limited to the cursor's row, but the cursor stays put
// even in mode 2.
void AnsiConsole::EraseInLine(int mode, ScreenState& screen) {
    const uint8_t attribute = Attribute();
    const int row = screen.cursorRow;
    const int column = screen.cursorColumn;
    if (mode == 0) BlankCells(screen, row, column, row, kLastColumn, attribute);
    else if (mode == 1) BlankCells(screen, row, 0, row, column, attribute);
    else if (mode == 2) BlankCells(screen, row, 0, row, kLastColumn, attribute);
}

}  // namespace pc
