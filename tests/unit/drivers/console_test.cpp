// The local console driver on the cell screen: the scrolling rule that keeps output out of
// the status area, the status writer, cursor and keys, and what reaches the caller.
#include "drivers/console.h"

#include <gtest/gtest.h>

#include <string>

#include "../door/door_machine.h"
#include "drivers/keys.h"
#include "drivers/serial.h"
#include "pc/bios/bios.h"
#include "pc/interrupts.h"

namespace {

namespace keys = sim::keys;

struct CarrierLost {};
void ThrowCarrierLost() { throw CarrierLost{}; }

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { drivers::ConsoleSetLocalFlag(&localMode); }

    // Writes a marker at the start of each of the rows.
    void Mark(int first, int last) {
        for (int row = first; row <= last; ++row) {
            drivers::ConsoleSetCursor(uint16_t(row << 8));
            drivers::ConsoleWriteAt("row" + std::to_string(row));
        }
    }
    void PaintStatusArea() {
        pc::Regs r;
        r.set_ah(0x06);
        r.set_al(0);
        r.set_bh(0x70);
        r.cx = 0x1700;
        r.dx = 0x184F;
        pc::Int10(r);
        drivers::ConsoleSetCursor(0x1700);
        drivers::ConsoleWriteAt("status row 23");
        drivers::ConsoleSetCursor(0x1800);
        drivers::ConsoleWriteAt("status row 24");
    }

    int16_t localMode = 1;
    doortest::DoorMachine machine{{.withLine = true}};
};

TEST_F(ConsoleTest, LineFeedOnTheLastWindowRowScrollsAtTheEndOfTheText) {
    Mark(20, 22);
    PaintStatusArea();
    const pc::ScreenState before = machine.Screen();
    drivers::ConsoleSetCursor(0x1604);
    drivers::ConsoleWrite("\r\n");
    EXPECT_EQ(machine.Row(20), "row21");
    EXPECT_EQ(machine.Row(21), "row22");
    EXPECT_EQ(machine.Row(22), "");
    EXPECT_EQ(machine.Cursor(), std::make_pair(22, 0));
    for (int column = 0; column < pc::kScreenColumns; ++column) {
        EXPECT_EQ(machine.Screen().At(23, column), before.At(23, column));
        EXPECT_EQ(machine.Screen().At(24, column), before.At(24, column));
    }
}

TEST_F(ConsoleTest, BareLineFeedThenACharacterShowsItAtTheStartOfRow22) {
    Mark(22, 22);
    drivers::ConsoleSetCursor(0x160A);
    drivers::ConsoleWrite("\nx");
    EXPECT_EQ(machine.Row(21), "row22");
    EXPECT_EQ(machine.Row(22), "x");
    EXPECT_EQ(machine.Cursor(), std::make_pair(22, 1));
    EXPECT_EQ(machine.Row(23), "");
}

TEST_F(ConsoleTest, LongTextFromRow22ScrollsTwiceAndLeavesTheStatusArea) {
    Mark(18, 21);
    PaintStatusArea();
    const pc::ScreenState before = machine.Screen();
    std::string text;
    for (int i = 0; i < 200; ++i) text += char('a' + i % 26);
    drivers::ConsoleSetCursor(0x1600);
    drivers::ConsoleWrite(text);
    EXPECT_EQ(machine.Row(16), "row18");
    EXPECT_EQ(machine.Row(19), "row21");
    EXPECT_EQ(machine.Row(20), text.substr(0, 80));
    EXPECT_EQ(machine.Row(21), text.substr(80, 80));
    EXPECT_EQ(machine.Row(22), text.substr(160));
    EXPECT_EQ(machine.Cursor(), std::make_pair(22, 40));
    for (int column = 0; column < pc::kScreenColumns; ++column) {
        EXPECT_EQ(machine.Screen().At(23, column), before.At(23, column));
        EXPECT_EQ(machine.Screen().At(24, column), before.At(24, column));
    }
}

TEST_F(ConsoleTest, EmptyTextChangesNothingButStillTestsTheCarrier) {
    Mark(22, 22);
    drivers::ConsoleSetCursor(0x1700);   // in the status area: only a written byte moves it
    const pc::ScreenState before = machine.Screen();
    drivers::ConsoleWrite("");
    EXPECT_EQ(machine.Screen().cells, before.cells);
    EXPECT_EQ(machine.Cursor(), std::make_pair(23, 0));

    drivers::SetCarrierLostExit(ThrowCarrierLost);
    ASSERT_EQ(drivers::SerialOpenUart(0, 2400, 0, 0), 0);
    machine.line->HangUpAt(machine.clock.Now());
    drivers::ConsoleWrite("");   // local mode: the serial driver is not asked
    localMode = 0;
    EXPECT_THROW(drivers::ConsoleWrite(""), CarrierLost);
    drivers::SerialClose();
}

TEST_F(ConsoleTest, TextReachesTheCallerUnlessTheRegisteredFlagIsSet) {
    ASSERT_EQ(drivers::SerialOpenUart(0, 2400, 0, 0), 0);
    drivers::ConsoleWrite("local only");
    EXPECT_EQ(machine.line->Received(), "");
    localMode = 0;   // the flag is read at every call
    drivers::ConsoleWrite("\x1b[0;1;32mboth\r\n");
    EXPECT_EQ(machine.line->Received(), "\x1b[0;1;32mboth\r\n");
    EXPECT_EQ(machine.Row(0), "local onlyboth");
    drivers::SerialClose();
}

TEST_F(ConsoleTest, Byte255ShowsItsGlyphConsumesNoKeyAndReachesTheCaller) {
    ASSERT_EQ(drivers::SerialOpenUart(0, 2400, 0, 0), 0);
    localMode = 0;
    machine.terminal->AddKey(machine.clock.Now(), keys::Char('k'));
    drivers::ConsoleWrite("a\xff" "b");
    EXPECT_EQ(machine.Screen().At(0, 1).ch, 0xFF);
    EXPECT_EQ(machine.Screen().At(0, 2).ch, 'b');
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), keys::Char('k'));
    EXPECT_EQ(machine.line->Received(), "a\xff" "b");
    drivers::SerialClose();
}

TEST_F(ConsoleTest, WriteAtShowsGlyphsInTheCellsColoursAndStopsAtTheLastColumn) {
    PaintStatusArea();
    drivers::ConsoleSetCursor(0x174C);
    drivers::ConsoleWriteAt(std::string("\x18\x19") + "xyz");
    EXPECT_EQ(machine.Screen().At(23, 76).ch, 24);
    EXPECT_EQ(machine.Screen().At(23, 77).ch, 25);
    EXPECT_EQ(machine.Screen().At(23, 79).ch, 'y');
    EXPECT_EQ(machine.Screen().At(23, 76).attr, 0x70);
    EXPECT_EQ(machine.Row(24), "status row 24") << "nothing wraps";
    drivers::ConsoleSetCursor(0x0000);
    drivers::ConsoleWriteAt("\r\n");
    EXPECT_EQ(machine.Screen().At(0, 0).ch, 13);
    EXPECT_EQ(machine.Screen().At(0, 1).ch, 10);
    EXPECT_EQ(machine.Cursor(), std::make_pair(0, 2));
}

TEST_F(ConsoleTest, ClearWindowKeepsTheStatusAreaAndClearScreenDoesNot) {
    Mark(0, 22);
    PaintStatusArea();
    drivers::ConsoleClearWindow();
    EXPECT_EQ(machine.Row(0), "");
    EXPECT_EQ(machine.Row(22), "");
    EXPECT_EQ(machine.Row(23), "status row 23");
    EXPECT_EQ(machine.Screen().At(22, 5).attr, 0x07);
    EXPECT_EQ(machine.Cursor(), std::make_pair(0, 0));
    drivers::ConsoleSetCursor(0x0505);
    drivers::ConsoleClearScreen();
    EXPECT_EQ(machine.Row(23), "");
    EXPECT_EQ(machine.Screen().At(24, 0).attr, 0x07);
    EXPECT_EQ(machine.Cursor(), std::make_pair(0, 0));
}

TEST_F(ConsoleTest, CursorPositionAndShape) {
    drivers::ConsoleSetCursor(0x1605);
    EXPECT_EQ(drivers::ConsoleGetCursor(), 0x1605);
    drivers::ConsoleShowCursor(256);   // only the low byte counts
    EXPECT_FALSE(machine.Screen().cursorVisible);
    drivers::ConsoleShowCursor(1);
    EXPECT_TRUE(machine.Screen().cursorVisible);
    drivers::ConsoleShowCursor(0);
    EXPECT_FALSE(machine.Screen().cursorVisible);
}

TEST_F(ConsoleTest, KeyCodesAndTheKeyTest) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x1E61, 'a'}, {keys::F5, drivers::kF5.Code()}, {keys::Up, drivers::kUp.Code()},
        {keys::CtrlF10, drivers::kCtrlF10.Code()}, {0x00FF, 255},
    };
    for (const auto& [keyWord, code] : cases) {
        machine.terminal->AddKey(machine.clock.Now(), keyWord);
        EXPECT_EQ(drivers::ConsoleKeyWaiting(), keyWord);
        EXPECT_EQ(drivers::ConsoleReadKey(), code);
    }
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), 0);
    machine.terminal->AddKey(machine.clock.Now(), keys::F10);
    EXPECT_EQ(drivers::ConsoleKeyWaiting() >> 8, drivers::kF10.scan);
    EXPECT_EQ(drivers::ConsoleKeyWaiting() & 0xFF, 0);
    EXPECT_EQ(drivers::ConsoleReadKey(), drivers::kF10.Code());
}

TEST_F(ConsoleTest, IgnoreBreakPutsAHandlerOnTheBreakVector) {
    EXPECT_EQ(pc::DosGetVector(0x23), nullptr);
    drivers::ConsoleIgnoreBreak();
    ASSERT_NE(pc::DosGetVector(0x23), nullptr);
    EXPECT_TRUE(pc::DeliverInterrupt(0x23)) << "a Ctrl-C now only returns";
}

}  // namespace
