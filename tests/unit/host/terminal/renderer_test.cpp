// The renderer against a small terminal of the test's own: whatever frames the renderer sends,
// the terminal must end up showing the model's cells, glyphs and colours, and its cursor.
#include "host/terminal/renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/operator/operator_wire.h"
#include "host/terminal/cp437.h"

namespace host {
namespace {

// What a real terminal keeps per cell: the character and the SGR colours it was written with.
struct ShownCell {
    char32_t glyph = U' ';
    int foreground = 39;   // SGR numbers: 30-37, 90-97, 39 default
    int background = 49;   // 40-47, 49 default
    bool blink = false;
    bool operator==(const ShownCell&) const = default;
};

// Enough of an xterm: CUP, CUF, CUB, ED 2, SGR, cursor show/hide, scrolling region, CR, LF,
// UTF-8, autowrap at column 80.
class TestTerminal {
public:
    TestTerminal(int rows = pc::kScreenRows, int columns = pc::kScreenColumns)
        : rows_(rows), columns_(columns), cells_(size_t(rows * columns)) {}

    void Feed(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            unsigned char c = bytes[i];
            if (c == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences are expected";
                size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                ASSERT_LT(end, bytes.size());
                Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
            } else if (c == '\r') {
                column_ = 0;
                pendingWrap_ = false;
                ++i;
            } else if (c == '\n') {
                if (row_ == bottom_) {
                    Scroll();
                } else if (row_ + 1 < rows_) {
                    ++row_;
                }
                ++i;
            } else {
                ASSERT_GE(c, 0x20) << "no raw control code may reach the terminal";
                char32_t cp = 0;
                int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
                cp = more == 0 ? c : more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
                for (int k = 1; k <= more; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
                Put(cp);
                i += 1 + more;
            }
        }
    }

    const ShownCell& At(int row, int column) const { return cells_[row * columns_ + column]; }
    // The glyphs of one row as UTF-8, trailing blanks kept.
    std::string Text(int row) const {
        std::string out;
        for (int column = 0; column < columns_; ++column) AppendUtf8(out, At(row, column).glyph);
        return out;
    }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }

private:
    void Put(char32_t cp) {
        if (pendingWrap_) {
            column_ = 0;
            if (row_ + 1 < rows_) ++row_;
            pendingWrap_ = false;
        }
        cells_[row_ * columns_ + column_] = ShownCell{cp, fg_, bg_, blink_};
        if (column_ + 1 < columns_) {
            ++column_;
        } else {
            pendingWrap_ = true;
        }
    }

    // The scrolling region's rows move up one; the row it opens is blanked in the colours the
    // terminal has (as xterm, the Linux console and tmux do).
    void Scroll() {
        for (int row = top_; row < bottom_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                cells_[row * columns_ + column] = cells_[(row + 1) * columns_ + column];
            }
        }
        for (int column = 0; column < columns_; ++column) cells_[bottom_ * columns_ + column] = ShownCell{U' ', fg_, bg_, blink_};
    }

    void Csi(const std::string& params, char final) {
        std::vector<int> numbers;
        std::string number;
        bool privateMarker = !params.empty() && params[0] == '?';
        for (char c : privateMarker ? params.substr(1) : params) {
            if (c == ';') {
                numbers.push_back(number.empty() ? 0 : std::stoi(number));
                number.clear();
            } else {
                number += c;
            }
        }
        numbers.push_back(number.empty() ? 0 : std::stoi(number));
        switch (final) {
        case 'H':
            row_ = std::min(std::max(1, numbers[0]), rows_) - 1;
            column_ = std::min(numbers.size() > 1 ? std::max(1, numbers[1]) : 1, columns_) - 1;
            pendingWrap_ = false;
            break;
        case 'C':
            column_ = std::min(column_ + std::max(1, numbers[0]), columns_ - 1);
            pendingWrap_ = false;
            break;
        case 'D':
            column_ = std::max(column_ - std::max(1, numbers[0]), 0);
            pendingWrap_ = false;
            break;
        case 'r':
            top_ = numbers.size() > 1 && numbers[0] > 0 ? numbers[0] - 1 : 0;
            bottom_ = numbers.size() > 1 && numbers[1] > 0 ? std::min(numbers[1], rows_) - 1 : rows_ - 1;
            row_ = 0;
            column_ = 0;
            pendingWrap_ = false;
            break;
        case 'J':
            ASSERT_EQ(numbers[0], 2);
            for (ShownCell& cell : cells_) cell = ShownCell{U' ', 39, bg_, false};
            break;
        case 'm':
            for (int n : numbers) {
                if (n == 0) {
                    fg_ = 39;
                    bg_ = 49;
                    blink_ = false;
                } else if (n == 5) {
                    blink_ = true;
                } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                    fg_ = n;
                } else if (n >= 40 && n <= 47) {
                    bg_ = n;
                } else {
                    ADD_FAILURE() << "unexpected SGR " << n;
                }
            }
            break;
        case 'h':
        case 'l':
            ASSERT_TRUE(privateMarker);
            ASSERT_EQ(numbers[0], 25);
            cursorVisible_ = final == 'h';
            break;
        default:
            ADD_FAILURE() << "unexpected CSI final " << final;
        }
    }

    int rows_, columns_;
    int top_ = 0, bottom_ = rows_ - 1;   // the scrolling region
    std::vector<ShownCell> cells_;
    int row_ = 0, column_ = 0;
    bool pendingWrap_ = false;
    bool cursorVisible_ = true;
    int fg_ = 39, bg_ = 49;
    bool blink_ = false;
};

// The PC's colours by name, in SGR numbers: black, blue, green, cyan, red, magenta, brown,
// light grey.
constexpr int kSgrColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

ShownCell Expected(const pc::Cell& cell) {
    int fg = cell.attr & 0x07;
    bool bright = cell.attr & 0x08;
    int bg = (cell.attr >> 4) & 0x07;
    return ShownCell{Cp437Glyph(cell.ch), (bright ? 90 : 30) + kSgrColourOfPc[fg], 40 + kSgrColourOfPc[bg],
                     (cell.attr & 0x80) != 0};
}

void ExpectShows(const TestTerminal& terminal, const pc::ScreenState& screen) {
    for (int row = 0; row < pc::kScreenRows; ++row) {
        for (int column = 0; column < pc::kScreenColumns; ++column) {
            ASSERT_EQ(terminal.At(row, column), Expected(screen.At(row, column)))
                << "cell " << row << "," << column;
        }
    }
    ASSERT_EQ(terminal.cursorVisible(), screen.cursorVisible);
    if (screen.cursorVisible) {
        EXPECT_EQ(terminal.row(), screen.cursorRow);
        EXPECT_EQ(terminal.column(), screen.cursorColumn);
    }
}

std::string Utf8(uint8_t code) {
    std::string out;
    AppendCp437AsUtf8(out, code);
    return out;
}

TEST(Cp437Glyphs, ControlCodesAndUpperHalfShowAsTheirGlyphs) {
    struct Row {
        uint8_t code;
        const char* utf8;
    };
    const Row rows[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x0D, "♪"},
        {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"}, {0x41, "A"}, {0x7F, "⌂"},
        {0x80, "Ç"}, {0x9E, "₧"}, {0xB0, "░"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"},
        {0xE3, "π"}, {0xFE, "■"}, {0xFF, "\u00A0"},
    };
    for (const Row& row : rows) EXPECT_EQ(Utf8(row.code), row.utf8) << "code " << int(row.code);
}

TEST(Cp437Glyphs, EveryCodeHasItsOwnGlyphExceptTheBlanks) {
    // Codes 0 and 32 both draw a blank; every other glyph names one code only, so what the
    // operator sees can be told apart (and typed back).
    for (int a = 1; a < 256; ++a) {
        for (int b = a + 1; b < 256; ++b) {
            EXPECT_NE(Cp437Glyph(uint8_t(a)), Cp437Glyph(uint8_t(b))) << a << " and " << b;
        }
    }
}

TEST(RendererAttributes, PcAttributesBecomeSixteenColourSgr) {
    struct Row {
        uint8_t attribute;
        const char* sgr;
    };
    const Row rows[] = {
        {0x07, "\x1b[0;37;40m"},     // light grey on black
        {0x70, "\x1b[0;30;47m"},     // black on light grey (the status bar)
        {0x1F, "\x1b[0;97;44m"},     // bright white on blue
        {0x4E, "\x1b[0;93;41m"},     // yellow (bright brown) on red
        {0x0A, "\x1b[0;92;40m"},     // bright green
        {0x03, "\x1b[0;36;40m"},     // cyan
        {0x65, "\x1b[0;35;43m"},     // magenta on brown
        {0x8C, "\x1b[0;5;91;40m"},   // blinking bright red
    };
    for (const Row& row : rows) EXPECT_EQ(AttributeSgr(row.attribute), row.sgr) << int(row.attribute);
}

pc::ScreenState BlankScreen() {
    pc::ScreenState screen;
    return screen;
}

TEST(Renderer, FirstFrameClearsAndDrawsEverything) {
    pc::ScreenState screen = BlankScreen();
    screen.At(0, 0) = {'H', 0x0F};
    screen.At(23, 0) = {0x18, 0x70};
    screen.At(24, 79) = {0xDB, 0x1E};
    screen.cursorRow = 5;
    screen.cursorColumn = 7;
    std::string frame = RenderFrame(nullptr, screen);
    EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
    TestTerminal terminal;
    terminal.Feed(frame);
    ExpectShows(terminal, screen);
}

TEST(Renderer, OnlyTheChangedCellIsSent) {
    pc::ScreenState before = BlankScreen();
    pc::ScreenState after = before;
    after.At(5, 10) = {'X', 0x70};
    EXPECT_EQ(RenderFrame(&before, after),
              "\x1b[?25l" "\x1b[6;11H" "\x1b[0;30;47m" "X" "\x1b[1;1H\x1b[?25h");
}

TEST(Renderer, NothingChangedSendsNothingAndACursorMoveOnlyTheCursor) {
    pc::ScreenState screen = BlankScreen();
    EXPECT_EQ(RenderFrame(&screen, screen), "");
    pc::ScreenState moved = screen;
    moved.cursorRow = 22;
    moved.cursorColumn = 79;
    EXPECT_EQ(RenderFrame(&screen, moved), "\x1b[23;80H\x1b[?25h");
    pc::ScreenState hidden = screen;
    hidden.cursorVisible = false;
    hidden.cursorRow = 3;   // where a hidden cursor is does not matter
    EXPECT_EQ(RenderFrame(&screen, hidden), "\x1b[?25l");
    EXPECT_EQ(RenderFrame(&hidden, hidden), "");
}

TEST(Renderer, NeighbouringCellsShareOneMoveAndOneAttribute) {
    pc::ScreenState before = BlankScreen();
    pc::ScreenState after = before;
    for (int column = 0; column < 5; ++column) after.At(2, column) = {uint8_t('a' + column), 0x0A};
    EXPECT_EQ(RenderFrame(&before, after), "\x1b[?25l\x1b[3;1H\x1b[0;92;40mabcde\x1b[1;1H\x1b[?25h");
}

TEST(Renderer, TypedRowCostsItsCharactersOnly) {
    // The persona types a row: each frame is the one new character at the cursor, nothing
    // else (no move, no colour, no hide and show); a wrong letter taken back costs a step
    // left, a blank and a step left.
    Renderer renderer;
    TestTerminal terminal;
    pc::ScreenState screen = BlankScreen();
    screen.cursorRow = 5;
    screen.cursorColumn = 2;
    terminal.Feed(renderer.Frame(screen));
    struct Step {
        char typed;          // '\b' takes the last letter back as "\b \b" does
        const char* frame;
    };
    const Step steps[] = {
        {'H', "\x1b[0;92;40mH"}, {'i', "i"}, {'x', "x"}, {'\b', "\x1b[D \x1b[D"}, {' ', " "}, {'y', "y"}, {'o', "o"},
        {'u', "u"}, {'!', "!"},
    };
    size_t bytes = 0;
    for (const Step& step : steps) {
        if (step.typed == '\b') {
            --screen.cursorColumn;
            screen.At(5, screen.cursorColumn) = {' ', 0x0A};
        } else {
            screen.At(5, screen.cursorColumn++) = {uint8_t(step.typed), 0x0A};
        }
        const std::string frame = renderer.Frame(screen);
        EXPECT_EQ(frame, step.frame) << "typing " << step.typed;
        bytes += frame.size();
        terminal.Feed(frame);
    }
    EXPECT_EQ(bytes, 11u + 7u + 7u);   // the colour once, 7 letters and a blank, one taken back
    ExpectShows(terminal, screen);
}

TEST(Renderer, ShortGapsInARowAreBridgedAndAJumpHidesTheCursor) {
    Renderer renderer;
    TestTerminal terminal;
    pc::ScreenState screen = BlankScreen();
    for (int column = 0; column < 20; ++column) screen.At(3, column) = {'.', 0x07};
    screen.cursorRow = 3;
    screen.cursorColumn = 0;
    terminal.Feed(renderer.Frame(screen));
    // Two changed cells three apart in the cursor's row go out as one run from the cursor.
    screen.At(3, 0) = {'a', 0x07};
    screen.At(3, 4) = {'b', 0x07};
    screen.cursorColumn = 5;
    EXPECT_EQ(renderer.Frame(screen), "a...b");
    // A cell far off is reached by its position, the cursor hidden meanwhile.
    screen.At(20, 70) = {'c', 0x07};
    const std::string far = renderer.Frame(screen);
    EXPECT_EQ(far, "\x1b[?25l\x1b[21;71Hc\x1b[4;6H\x1b[?25h");
    terminal.Feed("a...b" + far);
    ExpectShows(terminal, screen);
}

TEST(Renderer, ChangesAcrossTheRowEndLandInTheRightCells) {
    // Writing column 79 leaves a terminal's cursor waiting at the edge; the next row's cell
    // must not depend on how the terminal wraps.
    pc::ScreenState before = BlankScreen();
    pc::ScreenState after = before;
    after.At(0, 78) = {'y', 0x07};
    after.At(0, 79) = {'z', 0x07};
    after.At(1, 0) = {'w', 0x07};
    after.At(24, 79) = {'!', 0x07};
    TestTerminal terminal;
    terminal.Feed(RenderFrame(nullptr, before));
    std::string frame = RenderFrame(&before, after);
    EXPECT_NE(frame.find("\x1b[2;1H"), std::string::npos);
    terminal.Feed(frame);
    ExpectShows(terminal, after);
}

TEST(Renderer, SuccessiveFramesOfRandomEditsKeepTheTerminalEqualToTheModel) {
    std::mt19937 random(20240611);
    Renderer renderer;
    TestTerminal terminal;
    pc::ScreenState screen = BlankScreen();
    for (int frame = 0; frame < 200; ++frame) {
        int edits = std::uniform_int_distribution<int>(0, 40)(random);
        for (int e = 0; e < edits; ++e) {
            int row = std::uniform_int_distribution<int>(0, pc::kScreenRows - 1)(random);
            int column = std::uniform_int_distribution<int>(0, pc::kScreenColumns - 1)(random);
            int length = std::uniform_int_distribution<int>(1, 12)(random);
            uint8_t attr = uint8_t(random());
            for (int k = 0; k < length && column + k < pc::kScreenColumns; ++k) {
                screen.At(row, column + k) = {uint8_t(random()), attr};
            }
        }
        screen.cursorRow = std::uniform_int_distribution<int>(0, pc::kScreenRows - 1)(random);
        screen.cursorColumn = std::uniform_int_distribution<int>(0, pc::kScreenColumns - 1)(random);
        screen.cursorVisible = random() % 4 != 0;
        terminal.Feed(renderer.Frame(screen));
        ASSERT_NO_FATAL_FAILURE(ExpectShows(terminal, screen)) << "frame " << frame;
    }
}

TEST(Renderer, InvalidatedRendererDrawsTheWholeScreenAgain) {
    Renderer renderer;
    pc::ScreenState screen = BlankScreen();
    screen.At(1, 1) = {'q', 0x07};
    renderer.Frame(screen);
    EXPECT_EQ(renderer.Frame(screen), "");
    renderer.Invalidate();
    // Something else drew on the terminal meanwhile (the operator's shell).
    TestTerminal terminal;
    terminal.Feed("garbage\r\n");
    terminal.Feed(renderer.Frame(screen));
    ExpectShows(terminal, screen);
}

// A screen whose every row says which it is, so a test sees which model row landed where.
pc::ScreenState NumberedRows() {
    pc::ScreenState screen;
    for (int row = 0; row < pc::kScreenRows; ++row) {
        const std::string label = "row " + std::to_string(row);
        for (size_t k = 0; k < label.size(); ++k) screen.At(row, int(k)) = {uint8_t(label[k]), 0x07};
    }
    return screen;
}

std::string RowLabel(const TestTerminal& terminal, int row) {
    std::string text = terminal.Text(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(RendererSizes, TerminalsOfEveryFittingSizeShowTheStatusRowsAtTheBottom) {
    struct Case {
        int rows, columns, cursorRow;
        int firstShown;      // the model row on the terminal's top row
    };
    const Case cases[] = {
        {25, 80, 22, 0},     // exactly the screen
        {30, 100, 22, 0},    // larger: top left, the rest blank
        {24, 80, 22, 1},     // one row short: the conversation's top row gives way
        {24, 80, 0, 0},      // ... unless the cursor is there (after a clear)
        {24, 132, 10, 1},
    };
    for (const Case& c : cases) {
        Renderer renderer;
        renderer.Resize({c.rows, c.columns});
        TestTerminal terminal(c.rows, c.columns);
        pc::ScreenState screen = NumberedRows();
        screen.cursorRow = c.cursorRow;
        screen.cursorColumn = 9;
        terminal.Feed(renderer.Frame(screen));
        const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        const int statusRow = std::min(c.rows, pc::kScreenRows) - 2;
        EXPECT_EQ(RowLabel(terminal, statusRow), "row 23") << what;
        EXPECT_EQ(RowLabel(terminal, statusRow + 1), "row 24") << what;
        EXPECT_EQ(RowLabel(terminal, 0), "row " + std::to_string(c.firstShown)) << what;
        for (int row = pc::kScreenRows; row < c.rows; ++row) EXPECT_EQ(RowLabel(terminal, row), "") << what;
        EXPECT_EQ(terminal.At(0, 80 % c.columns).glyph, c.columns > 80 ? U' ' : U'r') << what;
        EXPECT_TRUE(terminal.cursorVisible()) << what;
        EXPECT_EQ(terminal.row(), c.cursorRow - c.firstShown) << what;
    }
}

TEST(RendererSizes, OnTwentyFourRowsTheViewFollowsTheCursorAndStaysAsTheTerminal) {
    Renderer renderer;
    renderer.Resize({24, 80});
    TestTerminal terminal(24, 80);
    pc::ScreenState screen = NumberedRows();
    screen.cursorRow = 0;
    terminal.Feed(renderer.Frame(screen));
    // The cursor moving down within the shown rows keeps the view where it is.
    for (int row = 1; row <= 22; ++row) {
        screen.cursorRow = row;
        screen.At(row, 20) = {'*', 0x0E};
        terminal.Feed(renderer.Frame(screen));
        const int first = row < 22 ? 0 : 1;
        ASSERT_EQ(terminal.Text(0).substr(0, 6), "row " + std::to_string(first) + " ") << "cursor " << row;
        ASSERT_EQ(terminal.row(), row - first);
        ASSERT_EQ(terminal.At(row - first, 20), Expected(screen.At(row, 20)));
    }
    EXPECT_EQ(RowLabel(terminal, 22), "row 23");
}

TEST(RendererSizes, AScrollOfTheConversationScrollsTheTerminal) {
    // The conversation rows move up one and a new line is begun: the terminal scrolls its own
    // rows (on 24 rows, those it shows) instead of having every row drawn again.
    for (const int rows : {25, 24}) {
        Renderer renderer;
        renderer.Resize({rows, 80});
        TestTerminal terminal(rows, 80);
        pc::ScreenState screen = NumberedRows();
        for (int row = 0; row < kConversationRows; ++row) {
            for (int column = 10; column < 70; ++column) screen.At(row, column) = {uint8_t('a' + (row + column) % 26), 0x0A};
        }
        screen.cursorRow = 22;
        screen.cursorColumn = 70;
        terminal.Feed(renderer.Frame(screen));
        for (int row = 0; row + 1 < kConversationRows; ++row) {
            for (int column = 0; column < 80; ++column) screen.At(row, column) = screen.At(row + 1, column);
        }
        for (int column = 0; column < 80; ++column) screen.At(22, column) = {' ', 0x07};
        screen.At(22, 0) = {'n', 0x0A};
        screen.cursorColumn = 1;
        const std::string frame = renderer.Frame(screen);
        EXPECT_NE(frame.find(rows == 25 ? "\x1b[1;23r" : "\x1b[1;22r"), std::string::npos) << rows;
        EXPECT_LT(frame.size(), 150u) << rows;
        terminal.Feed(frame);
        const int first = rows == 25 ? 0 : 1;
        for (int row = 0; row < rows; ++row) {
            const int model = row < rows - 2 ? row + first : row + (pc::kScreenRows - rows);
            for (int column = 0; column < 80; ++column) {
                ASSERT_EQ(terminal.At(row, column), Expected(screen.At(model, column)))
                    << rows << " rows: cell " << row << "," << column;
            }
        }
        EXPECT_EQ(terminal.row(), 22 - first);
        EXPECT_EQ(terminal.column(), 1);
    }
}

// A conversation area of text rows with blank rows between them, the status rows below.
pc::ScreenState Conversation() {
    pc::ScreenState screen;
    for (pc::Cell& cell : screen.cells) cell = {' ', 0x07};
    for (int row = 0; row < kConversationRows; row += 2) {
        for (int column = 0; column < 30; ++column) screen.At(row, column) = {uint8_t('a' + (row + column) % 26), 0x0A};
    }
    for (int column = 0; column < 80; ++column) screen.At(23, column) = screen.At(24, column) = {'-', 0x70};
    screen.cursorRow = 22;
    return screen;
}

// The conversation rows moved up lines rows, the rows opened blank, a letter typed at the
// start of the last one.
pc::ScreenState ScrolledBy(const pc::ScreenState& screen, int lines, uint8_t letter) {
    pc::ScreenState next = screen;
    for (int row = 0; row < kConversationRows; ++row) {
        for (int column = 0; column < 80; ++column) {
            next.At(row, column) = row + lines < kConversationRows ? screen.At(row + lines, column) : pc::Cell{' ', 0x07};
        }
    }
    next.At(22, 0) = {letter, 0x0A};
    next.cursorRow = 22;
    next.cursorColumn = 1;
    return next;
}

TEST(RendererSizes, AScrollOfTwoRowsIsTwoLineFeedsInTheRowsColours) {
    // A line break and a blank line between two frames: two line feeds at the bottom of the
    // scrolling region, made in the blank rows' colours so that the rows they open are those
    // blanks, and then only the letter.
    Renderer renderer;
    TestTerminal terminal;
    const pc::ScreenState screen = Conversation();
    terminal.Feed(renderer.Frame(screen));
    const pc::ScreenState next = ScrolledBy(screen, 2, 'n');
    const std::string frame = renderer.Frame(next);
    EXPECT_EQ(frame, "\x1b[?25l\x1b[1;23r\x1b[0;37;40m\x1b[23;1H\n\n\x1b[r\x1b[23;1H\x1b[0;92;40mn\x1b[?25h");
    terminal.Feed(frame);
    ExpectShows(terminal, next);

    // On 24 rows the rows the terminal shows scroll the same way, and it shows them as the model.
    Renderer small;
    small.Resize({24, 80});
    TestTerminal short24(24, 80);
    short24.Feed(small.Frame(screen));
    const std::string smallFrame = small.Frame(next);
    EXPECT_NE(smallFrame.find("\x1b[1;22r"), std::string::npos);
    EXPECT_LT(smallFrame.size(), 60u);
    short24.Feed(smallFrame);
    for (int row = 0; row < 24; ++row) {
        const int model = row + 1;   // conversation row 0 is the one left out
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(short24.At(row, column), Expected(next.At(model, column))) << "cell " << row << "," << column;
        }
    }
}

TEST(RendererSizes, AnAttachedTerminalShowsWhatTheLocalOneShowsThroughScrolls) {
    // The door's frames drawn on the local terminal, and sent over the operator wire to a
    // client that draws its copy with a renderer of its own: after every frame, scrolls of one
    // to four rows among typing, both terminals show the door's screen, the client's copy is
    // the door's, and neither terminal gets more bytes than the screens need.
    Renderer local, remote;
    TestTerminal localTerminal, remoteTerminal;
    std::optional<pc::ScreenState> sent;
    wire::UpdatePen doorPen, clientPen;
    pc::ScreenState client;
    pc::ScreenState screen = Conversation();
    size_t localBytes = 0, remoteBytes = 0;
    for (int step = 0; step < 24; ++step) {
        if (step > 0 && step % 3 == 0) {
            screen = ScrolledBy(screen, 1 + step % 4, uint8_t('a' + step));
        } else if (step > 0) {
            screen.At(22, screen.cursorColumn) = {uint8_t('a' + step), 0x0A};
            ++screen.cursorColumn;
        }
        const std::string frame = local.Frame(screen);
        localTerminal.Feed(frame);
        const std::string update = wire::EncodeScreen(sent ? &*sent : nullptr, screen, doorPen);
        sent = screen;
        wire::Reader reader;
        reader.Feed(reinterpret_cast<const uint8_t*>(update.data()), update.size());
        wire::Message message;
        ASSERT_EQ(reader.Next(message), wire::Reader::Result::Message) << step;
        ASSERT_TRUE(wire::ApplyScreen(message.payload, client, clientPen)) << step;
        ASSERT_EQ(client.cells, screen.cells) << step;
        const std::string remoteFrame = remote.Frame(client);
        remoteTerminal.Feed(remoteFrame);
        ExpectShows(localTerminal, screen);
        ExpectShows(remoteTerminal, screen);
        if (step > 0) {
            localBytes += frame.size();
            remoteBytes += remoteFrame.size();
            EXPECT_EQ(remoteFrame, frame) << step;
        }
    }
    // 23 frames, of which 7 scroll: far below one repainted row (100 bytes) a frame.
    EXPECT_LT(localBytes, 23u * 40u);
    EXPECT_EQ(remoteBytes, localBytes);
}

TEST(RendererSizes, BelowTheSmallestSizeANoticeThenTheWholeScreenOnceItFitsAgain) {
    Renderer renderer;
    TestTerminal large(25, 80);
    pc::ScreenState screen = NumberedRows();
    large.Feed(renderer.Frame(screen));

    renderer.Resize({20, 70});
    TestTerminal small(20, 70);
    small.Feed(renderer.Redraw());
    EXPECT_EQ(RowLabel(small, 0), "Needs a terminal of at least 80x24, this one is 70x20");
    for (int row = 1; row < 20; ++row) EXPECT_EQ(RowLabel(small, row), "");
    // The door goes on writing; nothing of it lands on the small terminal.
    screen.At(5, 0) = {'X', 0x07};
    EXPECT_EQ(renderer.Frame(screen), "");

    renderer.Resize({25, 80});
    TestTerminal again(25, 80);
    again.Feed("stale\r\n");
    again.Feed(renderer.Redraw());
    ExpectShows(again, screen);
}

TEST(Renderer, RowsMarkedForRedrawAreDrawnWholeOverWhateverTheTerminalShows) {
    // A status page flipped while something else had scribbled on the terminal: every cell of
    // its rows is sent, not only those that differ from the page before.
    Renderer renderer;
    TestTerminal terminal;
    pc::ScreenState screen = NumberedRows();
    terminal.Feed(renderer.Frame(screen));
    terminal.Feed("\x1b[24;1Hscribble\x1b[25;1Hmore");
    screen.redrawRows = (1u << 23) | (1u << 24);
    terminal.Feed(renderer.Frame(screen));
    screen.redrawRows = 0;
    ExpectShows(terminal, screen);
    EXPECT_EQ(renderer.Frame(screen), "");   // the mark lasts one frame
}

TEST(Renderer, ResetLeavesPlainColoursAVisibleCursorAndMovesBelowTheScreen) {
    TestTerminal terminal;
    terminal.Feed("\x1b[0;5;91;44m\x1b[?25l");
    terminal.Feed(Renderer().ResetSequence());
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_EQ(terminal.column(), 0);
    terminal.Feed("p");
    EXPECT_EQ(terminal.At(terminal.row(), 0), (ShownCell{U'p', 39, 49, false}));
}

}  // namespace
}  // namespace host
