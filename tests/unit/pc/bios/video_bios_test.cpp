// The video BIOS over the cell screen: cursor, scroll and clear, write character only.
#include <gtest/gtest.h>

#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "../pc_fixture.h"

namespace {

// Every test boots the machine first, then drives it through interrupt 10h and DOS console output
// and reads the result from the shared pc::VideoScreen().
class VideoBiosTest : public pctest::MachineTest {
protected:
    void SetUp() override { Boot(); }

    // Starts from a fresh register set and returns it as the call left it, so a test can read
    // results from the same registers.
    static pc::Regs Call(uint8_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint8_t al = 0) {
        pc::Regs regs;
        regs.set_ah(function);
        regs.set_al(al);
        regs.bx = bx;
        regs.cx = cx;
        regs.dx = dx;
        pc::Int10(regs);
        return regs;
    }
    static void Type(const std::string& text) {
        // Unsigned bytes keep character codes above 0x7F from turning negative.
        for (unsigned char c : text) pc::DosDirectConsoleOutput(c);
    }
    // DH holds the row and DL the column, both counted from zero.
    static void SetCursor(int row, int column) { Call(0x02, 0, 0, uint16_t(row << 8 | column)); }
    static std::string Row(int row) { return sim::ScreenRowText(pc::VideoScreen(), row); }
};

TEST_F(VideoBiosTest, CursorSetReadAndShape) {
    SetCursor(22, 79);
    pc::Regs regs = Call(0x03);
    // Row 22 is 0x16 and column 79 is 0x4F.
    EXPECT_EQ(regs.dx, 0x164F);
    EXPECT_EQ(regs.cx, 0x0607);   // the power-on shape

    // Bit 5 of CH hides the cursor, yet the shape must read back exactly as it was set.
    Call(0x01, 0, 0x2000);
    EXPECT_FALSE(pc::VideoScreen().cursorVisible);
    EXPECT_EQ(Call(0x03).cx, 0x2000);
    Call(0x01, 0, 0x0607);
    EXPECT_TRUE(pc::VideoScreen().cursorVisible);
}

TEST_F(VideoBiosTest, ScrollWindowUpKeepsRowsOutsideTheWindow) {
    for (int row = 0; row < 25; ++row) {
        SetCursor(row, 0);
        // Numbered rows show where each line ends up after the scroll.
        Type("row" + std::to_string(row));
    }
    // One line up in rows 0 to 22, blanking with 0x07: the status rows stay.
    Call(0x06, 0x0700, 0x0000, 0x164F, 1);
    EXPECT_EQ(Row(0), "row1");
    EXPECT_EQ(Row(21), "row22");
    EXPECT_EQ(Row(22), "");
    EXPECT_EQ(Row(23), "row23");
    EXPECT_EQ(Row(24), "row24");
    EXPECT_EQ(pc::VideoScreen().At(22, 0).attr, 0x07);
}

TEST_F(VideoBiosTest, ScrollOfZeroLinesClearsTheWindowWithTheAttribute) {
    // Escape sequences count from 1, so these lines land on rows 1 and 2. Blanking columns 1 to 3
    // of "abcdef" removes "bcd" and leaves "a   ef".
    Type("\x1b[2;1Habcdef\x1b[3;1Hghijkl");
    // Clear rows 1 to 2, columns 1 to 3, with attribute 0x1E.
    Call(0x06, 0x1E00, 0x0101, 0x0203, 0);
    EXPECT_EQ(Row(1), "a   ef");
    EXPECT_EQ(Row(2), "g   kl");
    EXPECT_EQ(pc::VideoScreen().At(1, 1).attr, 0x1E);
    // Column 4 is the first one outside the window and keeps its attribute.
    EXPECT_EQ(pc::VideoScreen().At(1, 4).attr, 0x07);
}

TEST_F(VideoBiosTest, WindowBeyondTheScreenIsClipped) {
    Type("abc");
    // 0xFFFF means row 255, column 255.
    Call(0x06, 0x0700, 0x0000, 0xFFFF, 0);   // corners past the screen: the whole screen
    EXPECT_EQ(Row(0), "");
}

TEST_F(VideoBiosTest, WriteCharacterOnlyKeepsAttributesAndCursor) {
    Type("\x1b[1;33m     ");   // five cells in bright yellow
    SetCursor(0, 1);
    // BX is zero here, so a call that wrote an attribute would leave 0x00 in the cells instead of
    // 0x0E.
    Call(0x0A, 0, 3, 0, 0x18);   // three up-arrows
    const pc::ScreenState& screen = pc::VideoScreen();
    EXPECT_EQ(Row(0), " \x18\x18\x18");
    for (int column = 0; column < 5; ++column) EXPECT_EQ(screen.At(0, column).attr, 0x0E);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(VideoBiosTest, WriteCharacterOnlyStopsAtTheEndOfTheScreen) {
    SetCursor(24, 78);
    // Only columns 78 and 79 remain, so two of the 500 characters are written, with no scroll and
    // no wrap to row 0.
    Call(0x0A, 0, 500, 0, 'z');
    EXPECT_EQ(Row(24), std::string(78, ' ') + "zz");
    EXPECT_EQ(Row(0), "");
}

TEST_F(VideoBiosTest, VideoModeIsColourText80Columns) {
    pc::Regs regs = Call(0x0F);
    EXPECT_EQ(regs.al(), 3);
    EXPECT_EQ(regs.ah(), 80);
    EXPECT_EQ(regs.bh(), 0);
}

TEST_F(VideoBiosTest, UnknownFunctionLeavesRegisters) {
    // Each register gets a different value, so a changed or swapped one shows up.
    pc::Regs regs = Call(0x55, 0x1234, 0x5678, 0x9ABC, 0x11);
    EXPECT_EQ(regs.ax, 0x5511);
    EXPECT_EQ(regs.bx, 0x1234);
    EXPECT_EQ(regs.cx, 0x5678);
    EXPECT_EQ(regs.dx, 0x9ABC);
}

}  // namespace

namespace {

TEST_F(VideoBiosTest, AClearedWindowIsMarkedForAWholeRedrawAndAScrollIsNot) {
    // Presenting first clears any marks left by booting, so the checks below see only the two
    // calls.
    pc::PresentScreen();
    Call(0x06, 0x0700, 0x0000, 0x164F, 1);           // the conversation scrolls one line
    EXPECT_EQ(pc::VideoScreen().redrawRows, 0u);
    Call(0x06, 0x7000, 0x1700, 0x184F, 0);           // the status rows are blanked for a page
    // One bit stands for each row: 0x1700 to 0x184F covers rows 23 and 24, which sets bits 23 and
    // 24.
    EXPECT_EQ(pc::VideoScreen().redrawRows, (1u << 23) | (1u << 24));
    pc::PresentScreen();
    EXPECT_EQ(pc::VideoScreen().redrawRows, 0u);
}

}  // namespace
