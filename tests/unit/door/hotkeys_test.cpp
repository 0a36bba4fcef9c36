// The operator's hot-keys as GetKey hands them over: their actions and results.
#include "door/hotkeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/files.h"
#include "door/session.h"
#include "door/status.h"
#include "drivers/keys.h"
#include "operator_machine.h"

namespace {

using door::session;
using operator_test::Caller;
using operator_test::ExitCodeOf;
using operator_test::FullRow;
using operator_test::OperatorMachine;

// The codes as ConsoleReadKey gives them.
constexpr uint16_t kF5 = drivers::kF5.Code(), kF8 = drivers::kF8.Code(), kF10 = drivers::kF10.Code();
constexpr uint16_t kCtrlF10 = drivers::kCtrlF10.Code(), kHome = drivers::kHome.Code();
constexpr uint16_t kUp = drivers::kUp.Code(), kEnd = drivers::kEnd.Code(), kDown = drivers::kDown.Code();
constexpr uint16_t kPgDn = drivers::kPgDn.Code();

class HotKeysTest : public ::testing::Test {
protected:
    // Runs a code that must be a hot-key; gives GetKey's result.
    int16_t Press(uint16_t code) {
        int16_t result = 12345;
        EXPECT_TRUE(door::RunHotKey(code, result)) << code;
        return result;
    }
    OperatorMachine machine{Caller::Remote};
};

TEST_F(HotKeysTest, OtherKeysAreNoHotKeys) {
    // F1 to F4, F6, F7, F9, PgUp, Left, a letter and Enter.
    for (const drivers::Key key : {drivers::kF1, drivers::kF2, drivers::kF3, drivers::kF4, drivers::kF6, drivers::kF7,
                                   drivers::kF9, drivers::kPgUp, drivers::kLeft, drivers::Key{0x1E, 'a'},
                                   drivers::kEnterKey}) {
        const uint16_t code = key.Code();
        int16_t result = 77;
        EXPECT_FALSE(door::RunHotKey(code, result)) << code;
        EXPECT_EQ(result, 77) << code;
    }
    EXPECT_EQ(machine.TakeReceived(), "");
}

TEST_F(HotKeysTest, ArrowsGiveAndTakeFiveMinutesAPress) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Press(kUp), 0);
    EXPECT_EQ(session.timeAdjustMinutes, 15);
    EXPECT_EQ(Press(kDown), 0);
    EXPECT_EQ(session.timeAdjustMinutes, 10);
    EXPECT_EQ(machine.TakeReceived(), "");   // nothing is shown at once

    // The field stays within its 16 bits.
    session.timeAdjustMinutes = 32765;
    Press(kUp);
    EXPECT_EQ(session.timeAdjustMinutes, 32767);
    session.timeAdjustMinutes = -32766;
    Press(kDown);
    EXPECT_EQ(session.timeAdjustMinutes, -32768);
}

TEST_F(HotKeysTest, PageKeysDrawTheirPage) {
    struct Case {
        uint16_t code;
        int16_t page;
        int16_t clockShown;
    };
    for (const Case c : {Case{kEnd, 2, 0}, Case{kPgDn, 4, 0}, Case{kHome, 0, 1}}) {
        EXPECT_EQ(Press(c.code), door::kKeyStatusChanged);
        const std::string row23 = door::StatusPageRows(c.page).row23;
        EXPECT_EQ(FullRow(machine.Screen(), 23), row23 + std::string(80 - row23.size(), ' ')) << c.code;
        EXPECT_EQ(session.clockShown, c.clockShown) << c.code;
    }
}

TEST_F(HotKeysTest, CtrlF10AndF10InChatOnlyGiveTheirResult) {
    door::STATUS(0);
    const pc::ScreenState before = machine.Screen();
    machine.TakeReceived();

    EXPECT_EQ(Press(kCtrlF10), door::kKeyAnswerPage);
    session.chatActive = 1;
    EXPECT_EQ(Press(kF10), 0);

    EXPECT_EQ(machine.TakeReceived(), "");
    EXPECT_TRUE(machine.Screen().cells == before.cells);
}

TEST_F(HotKeysTest, F8ReturnsTheCallerToTheBbs) {
    EXPECT_EQ(ExitCodeOf([&] { Press(kF8); }), 0);
    EXPECT_EQ(machine.TakeReceived(),
              "\x1b[0;1;31m\r\n\r\nReturning You To The BBS\r\n\x07"
              "\x1b[0;1;33m\r\n\r\nReturning to Test Board.\r\n");
    // Two seconds for the message, one for the leaving.
    EXPECT_GE(machine.Elapsed(), sim::Seconds(2));
    EXPECT_LT(machine.Elapsed(), sim::Seconds(4));
}

TEST_F(HotKeysTest, F5ShellTimeIsCreditedAndTheDirectoryPutBack) {
    std::filesystem::create_directory(machine.directory + "/elsewhere");
    machine.terminal.SetShellAction([&](const std::string&) {
        machine.clock.Advance(sim::Minutes(10));
        pc::DosChangeDirectory("elsewhere");
    });
    drivers::ConsoleWrite("before the shell");

    EXPECT_EQ(Press(kF5), 13);

    ASSERT_EQ(machine.terminal.ShellDirectories().size(), 1u);
    EXPECT_EQ(machine.terminal.ShellDirectories()[0], machine.directory);
    EXPECT_EQ(pc::CurrentLinuxDirectory(), machine.directory);
    EXPECT_EQ(session.timeAdjustMinutes, 10);
    EXPECT_EQ(session.minutesLeft, 60);
    EXPECT_EQ(machine.TakeReceived(),
              "before the shell\r\n\r\nJane Doe Has Exited To Dos, Please Wait ...\r\n\x07"
              "\r\nI'm Back!\r\n\x07");
    // The screen was cleared and the main page drawn afresh with the time of day.
    EXPECT_EQ(machine.Row(0), "");
    EXPECT_EQ(machine.Row(1), "I'm Back!");
    EXPECT_EQ(FullRow(machine.Screen(), 23).substr(67, 12), "14:05  14:15");
    EXPECT_EQ(session.clockShown, 1);
}

TEST_F(HotKeysTest, F5ShellThatCannotStartIsARunTimeFailure) {
    machine.terminal.SetShellResult(false);
    int16_t result = 0;
    EXPECT_THROW(door::RunHotKey(kF5, result), door::RuntimeFailure);
}

}  // namespace
