// The ANSI console model behind DOS direct console output, as transcripts: bytes in, screen out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "../pc_fixture.h"

namespace {

// Sends byte sequences to the DOS direct console output call and compares the resulting screen
// with a table of expectations. Each table entry holds its input in runs, the cursor position it
// must end on, and the row texts and cell attributes to look up afterwards. One parameterized test
// boots the machine for an entry, sends the bytes singly and reads the emulated screen back, so no
// entry depends on another. A second fixture without parameters covers the output of byte 255
// while a key is waiting.
struct RowText { int row; std::string text; };
struct CellAttribute { int row, column; uint8_t attr; };

// The cursor is compared for each entry, but rows and attributes are samples: an empty list checks
// nothing. Positions here count from 0 while the escape sequences count from 1, so ESC[5;10H means
// row 4, column 9; two up and three right give row 2, column 12, and printing X leaves column 13.
struct Transcript {
    const char* name;
    std::vector<std::string> writes;   // each a separate run of bytes (split writes)
    int cursorRow, cursorColumn;
    std::vector<RowText> rows;
    std::vector<CellAttribute> attributes;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const Transcript& t, std::ostream* out) { *out << t.name; }

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

// Expected attributes are PC bytes, background in the high half, and the PC swaps red and blue
// against ANSI. For 1;31;44, ANSI red 1 becomes 4, bold adds 8 to make C, and ANSI blue 4 becomes
// 1, giving 0x1C. Row texts leave out trailing blanks. Some literals are cut in two, as in "\xFF"
// "b", because a hex escape would otherwise swallow the following hex digit.
const std::vector<Transcript> kTranscripts = {
    {"PlainTextAdvancesCursor", {"Hello"}, 0, 5, {{0, "Hello"}}, {{0, 0, 0x07}}},
    {"CarriageReturnLineFeed", {"ab\r\ncd"}, 1, 2, {{0, "ab"}, {1, "cd"}}, {}},
    {"LineFeedKeepsColumn", {"ab\ncd"}, 1, 4, {{1, "  cd"}}, {}},
    {"BackspaceMovesWithoutErasing", {"abc\b\bX"}, 0, 2, {{0, "aXc"}}, {}},
    {"BackspaceStopsAtColumnZero", {"\b\bX"}, 0, 1, {{0, "X"}}, {}},
    {"TabGoesToNextMultipleOfEight", {"ab\tc\tX"}, 0, 17, {{0, "ab      c       X"}}, {}},
    {"BellIsIgnored", {"a\ab"}, 0, 2, {{0, "ab"}}, {}},
    {"OtherControlsShowTheirGlyph", {"\x18\x19\x01"}, 0, 3, {{0, "\x18\x19\x01"}}, {}},
    {"Byte255ShowsItsGlyph", {"a\xFF" "b"}, 0, 3, {{0, "a\xFF" "b"}}, {}},
    {"CharacterInColumn79WrapsAtOnce", {Repeat('x', 80)}, 1, 0, {{0, Repeat('x', 80)}, {1, ""}}, {}},
    {"WrapOnLastRowScrollsWholeScreen",
     {"top\r\n", "\x1b[25;1H", Repeat('y', 80)}, 24, 0, {{23, Repeat('y', 80)}, {0, ""}, {24, ""}}, {}},
    {"LineFeedOnLastRowScrolls", {"top", "\x1b[25;1Hlast\n"}, 24, 4, {{0, ""}, {23, "last"}}, {{24, 0, 0x07}}},
    {"SgrBrightGreen", {"\x1b[0;1;32mG"}, 0, 1, {{0, "G"}}, {{0, 0, 0x0A}}},
    {"SgrRedMapsToPcRed", {"\x1b[31mR\x1b[34mB\x1b[33mY\x1b[36mC"}, 0, 4, {},
     {{0, 0, 0x04}, {0, 1, 0x01}, {0, 2, 0x06}, {0, 3, 0x03}}},
    {"SgrBackgroundBlinkReverse", {"\x1b[1;31;44ma\x1b[0;5mb\x1b[0;7mc\x1b[0m\x1b[mD"}, 0, 4, {},
     {{0, 0, 0x1C}, {0, 1, 0x87}, {0, 2, 0x70}, {0, 3, 0x07}}},
    {"SgrDefaultColours", {"\x1b[32;41m\x1b[39ma\x1b[49mb"}, 0, 2, {}, {{0, 0, 0x47}, {0, 1, 0x07}}},
    {"SplitWriteKeepsPartialSequence", {"\x1b", "[", "1;3", "3", "mZ"}, 0, 1, {{0, "Z"}}, {{0, 0, 0x0E}}},
    {"CursorBack", {"abcdef\x1b[3DX"}, 0, 4, {{0, "abcXef"}}, {}},
    {"CursorBackStopsAtColumnZero", {"ab\x1b[45DX"}, 0, 1, {{0, "Xb"}}, {}},
    {"CursorMoves", {"\x1b[5;10H\x1b[2A\x1b[3CX"}, 2, 13, {{2, Repeat(' ', 12) + "X"}}, {}},
    {"CursorMovesClampAtEdges", {"\x1b[5;10H\x1b[99B\x1b[99C"}, 24, 79, {}, {}},
    {"CursorUpAndBackClampAtZero", {"\x1b[5;10H\x1b[99A\x1b[99D"}, 0, 0, {}, {}},
    {"CursorPositionDefaultsHome", {"abc\x1b[HX\x1b[3;5fY"}, 2, 5, {{0, "Xbc"}, {2, "    Y"}}, {}},
    {"EraseToEndOfLine", {"abcdef\x1b[3D\x1b[K"}, 0, 3, {{0, "abc"}}, {}},
    {"EraseWholeLineAndStartOfLine", {"abcdefgh\r\nghijkl\x1b[2K\x1b[A\x1b[1K"}, 0, 6, {{0, "       h"}, {1, ""}}, {}},
    {"EraseScreenHomesCursor", {"abc\r\ndef\x1b[2J"}, 0, 0, {{0, ""}, {1, ""}}, {}},
    {"EraseBelowCursor", {"abc\r\ndef\x1b[1;2H\x1b[J"}, 0, 1, {{0, "a"}, {1, ""}}, {}},
    {"EraseUsesCurrentBackground", {"\x1b[44m\x1b[K"}, 0, 0, {}, {{0, 0, 0x17}, {0, 79, 0x17}}},
    {"SaveAndRestoreCursorCsi", {"ab\x1b[s\r\n\r\nxyz\x1b[uC"}, 0, 3, {{0, "abC"}, {2, "xyz"}}, {}},
    {"SaveAndRestoreCursorEsc78", {"ab\x1b" "7\r\nxyz\x1b" "8C"}, 0, 3, {{0, "abC"}}, {}},
    {"CanAbortsSequence", {"\x1b[3\x18" "1mX"}, 0, 3, {{0, "1mX"}}, {{0, 2, 0x07}}},
    {"SubAbortsSequence", {"\x1b[\x1a" "A"}, 0, 1, {{0, "A"}}, {}},
    {"ControlInsideSequenceIsExecuted", {"abc\x1b[\r31mX"}, 0, 1, {{0, "Xbc"}}, {{0, 0, 0x04}}},
    {"EscapeRestartsSequence", {"\x1b[31\x1b[32mX"}, 0, 1, {}, {{0, 0, 0x02}}},
    {"UnknownCsiIsConsumed", {"a\x1b[5nb\x1b[?25lc\x1b[1 qd\x1b[38:5:1me"}, 0, 5, {{0, "abcde"}}, {{0, 4, 0x07}}},
    {"UnknownEscapeIsConsumed", {"a\x1b" "cb\x1b(Bc\x1b#8d"}, 0, 4, {{0, "abcd"}}, {}},
    {"ManyParametersAreCapped", {"\x1b[" + [] { std::string p; for (int i = 0; i < 40; ++i) p += "1;"; return p; }() + "32mX"},
     0, 1, {{0, "X"}}, {}},
    {"HugeParameterDoesNotOverflow", {"\x1b[99999999999999999999Cx"}, 1, 0, {{0, Repeat(' ', 79) + "x"}}, {}},
};

class AnsiConsoleTest : public pctest::MachineTest,
                        public ::testing::WithParamInterface<Transcript> {};

TEST_P(AnsiConsoleTest, Transcript) {
    Boot();
    const Transcript& t = GetParam();
    for (const std::string& chunk : t.writes) {
        // Each byte is a call of its own, so a sequence begun in one run simply goes on in the
        // next. Plain char may be signed; unsigned char keeps 0xFF at 255 instead of -1.
        for (unsigned char byte : chunk) pc::DosDirectConsoleOutput(byte);
    }
    const pc::ScreenState& screen = pc::VideoScreen();
    EXPECT_EQ(screen.cursorRow, t.cursorRow);
    EXPECT_EQ(screen.cursorColumn, t.cursorColumn);
    for (const RowText& row : t.rows) EXPECT_EQ(sim::ScreenRowText(screen, row.row), row.text) << "row " << row.row;
    for (const CellAttribute& cell : t.attributes) {
        // The casts make a mismatch print as numbers, since uint8_t is a character type.
        EXPECT_EQ(int(screen.At(cell.row, cell.column).attr), int(cell.attr))
            << "row " << cell.row << " column " << cell.column;
    }
}

// The entry's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Transcripts, AnsiConsoleTest, ::testing::ValuesIn(kTranscripts),
                         [](const ::testing::TestParamInfo<Transcript>& info) { return info.param.name; });

class AnsiConsoleKeys : public pctest::MachineTest {};

// In the DOS call itself, 0xFF in DL asks for a key instead of printing. This output function must
// print it and leave the key alone, which the key test with AH=01 then still finds.
TEST_F(AnsiConsoleKeys, Byte255TakesNoWaitingKey) {
    Boot();
    terminal.AddKey(clock.Now(), 'k');
    pc::DosDirectConsoleOutput(0xFF);
    pc::Regs regs;
    regs.set_ah(0x01);
    pc::Int16(regs);
    EXPECT_EQ(regs.ax, 'k');
    EXPECT_EQ(pc::VideoScreen().At(0, 0).ch, 0xFF);
}

}  // namespace
