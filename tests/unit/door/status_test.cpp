// The status area's pages: exact rows, fields cut to their width, and the cells on screen.
#include "door/status.h"

#include <gtest/gtest.h>

#include <string>

#include "door/session.h"
#include "operator_machine.h"

namespace {

using door::session;
using door::StatusPageRows;

class StatusPageRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        door::ResetDoorLayer();
        session.nodeNumber = 1;
        session.connectRate = 2400;
        session.userName = "JOHN SMITH";
        session.entryClock = "14:05";
        session.statusClock = "14:05";
        session.lastCallDate = "03/14/88";
        session.timesOn = 1456;
        session.securityLevel = 110;
        session.uploads = 0;
        session.downloads = 0;
        session.callerCity = "SPRINGFIELD, IL";
        session.homePhone = "217-555-0101";
        session.workPhone = "217-555-0199";
        session.password = "SECRET";
        session.expirationDate = "12/31/99";
        session.pageLength = 24;
    }
    void TearDown() override { door::ResetDoorLayer(); }
};

TEST_F(StatusPageRowsTest, MainPageOfARemoteCaller) {
    const auto rows = StatusPageRows(0);
    EXPECT_EQ(rows.row23, " 1 ( 2400) JOHN SMITH" + std::string(20, ' ') + std::string(26, ' ') +
                              "14:05" + "  " + "14:05");
    EXPECT_EQ(rows.row23.size(), 79u);
    EXPECT_EQ(rows.row24, " 03/14/88  TO = 1456    Level = 110    U = 0    D = 0      [End]=Keys");
}

TEST_F(StatusPageRowsTest, MainPageShowsLocalInPlaceOfTheRate) {
    session.localMode = 1;
    EXPECT_EQ(StatusPageRows(0).row23.substr(0, 11), " 1 (Local) ");
}

TEST_F(StatusPageRowsTest, NegativeCountersCarryTheirSignInPlaceOfTheBlank) {
    session.timesOn = -3;
    session.securityLevel = -1;
    session.uploads = -2147483647 - 1;
    session.downloads = 7;
    EXPECT_EQ(StatusPageRows(0).row24,
              " 03/14/88  TO =-3    Level =-1    U =-2147483648    D = 7      [End]=Keys");
}

TEST_F(StatusPageRowsTest, KeyPageIsFixedAndShowsTheTwoArrows) {
    session.userName = "SOMEBODY ELSE";   // the key page does not depend on the session
    const auto rows = StatusPageRows(2);
    EXPECT_EQ(rows.row23, "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat");
    EXPECT_EQ(rows.row24,
              std::string("          [Home] = User Info      [CF10] = Answer Page      [") + '\x18' +
                  '\x19' + "] = Time");
}

TEST_F(StatusPageRowsTest, UserPageMasksThePassword) {
    const auto rows = StatusPageRows(4);
    EXPECT_EQ(rows.row23, " SPRINGFIELD, IL" + std::string(14, ' ') + "   Home : 217-555-0101   Bus : 217-555-0199");
    EXPECT_EQ(rows.row24, " Pwrd : ******" + std::string(6, ' ') + "     Subscription : 12/31/99       Page : 24");
    EXPECT_EQ(rows.row24.find("SECRET"), std::string::npos);
}

TEST_F(StatusPageRowsTest, EmptyPasswordLeavesTwelveBlanks) {
    session.password.clear();
    session.pageLength = 0;
    EXPECT_EQ(StatusPageRows(4).row24,
              " Pwrd : " + std::string(12, ' ') + "     Subscription : 12/31/99       Page : 0");
}

// Values longer than their field are cut to it, so the columns after them stay in place.
TEST_F(StatusPageRowsTest, LongValuesAreCutToTheirFields) {
    session.nodeNumber = 123;
    session.connectRate = 115200;
    session.userName = std::string(35, 'N');
    const auto main = StatusPageRows(0);
    EXPECT_EQ(main.row23.substr(0, 11), "12 (11520) ");
    EXPECT_EQ(main.row23.substr(11, 30), std::string(30, 'N'));
    EXPECT_EQ(main.row23.substr(67, 5), "14:05");
    EXPECT_EQ(main.row23.substr(74, 5), "14:05");

    session.callerCity = std::string(40, 'C');
    session.password = std::string(20, 'p');
    const auto user = StatusPageRows(4);
    EXPECT_EQ(user.row23.substr(0, 33), " " + std::string(29, 'C') + "   ");
    EXPECT_EQ(user.row24.substr(0, 25), " Pwrd : " + std::string(12, '*') + "     ");
}

// Texts without a field width (phones, dates) run to the end of the row and no further.
TEST_F(StatusPageRowsTest, RowsNeverRunPastColumn79) {
    session.homePhone = std::string(60, '1');
    session.workPhone = std::string(60, '2');
    session.expirationDate = std::string(100, 'x');
    session.lastCallDate = std::string(100, 'd');
    for (int16_t page : {0, 2, 4}) {
        const auto rows = StatusPageRows(page);
        EXPECT_LE(rows.row23.size(), 80u) << "page " << page;
        EXPECT_LE(rows.row24.size(), 80u) << "page " << page;
    }
    EXPECT_EQ(StatusPageRows(4).row23.size(), 80u);
    EXPECT_EQ(StatusPageRows(0).row24, " " + std::string(79, 'd'));
}

TEST_F(StatusPageRowsTest, AnUnknownPageHasNoText) {
    const auto rows = StatusPageRows(1);
    EXPECT_EQ(rows.row23, "");
    EXPECT_EQ(rows.row24, "");
}

// STATUS on the cell screen: the rows painted black on light grey, the text written into
// them, the clock taken from the time of day, the cursor put back.
class StatusScreenTest : public ::testing::Test {
protected:
    operator_test::OperatorMachine machine{operator_test::Caller::Remote,
                                           sim::LocalTime(2026, 12, 22, 14, 5, 0)};
};

TEST_F(StatusScreenTest, MainPageIsDrawnBlackOnLightGreyAndTheCursorPutBack) {
    drivers::ConsoleWrite("hello");
    const uint16_t cursor = drivers::ConsoleGetCursor();
    session.statusClock = "99:99";
    machine.clock.Advance(sim::Minutes(7));
    machine.TakeReceived();

    door::STATUS(0);

    EXPECT_EQ(session.statusClock, "14:12");
    EXPECT_EQ(session.clockShown, 1);
    const auto& screen = machine.Screen();
    EXPECT_EQ(operator_test::FullRow(screen, 23), " 1 ( 2400) JOHN SMITH" + std::string(46, ' ') + "14:05  14:12 ");
    EXPECT_EQ(sim::ScreenRowText(screen, 24), StatusPageRows(0).row24);
    EXPECT_EQ(sim::ScreenRowAttributes(screen, 23), std::string(80, '\x70'));
    EXPECT_EQ(sim::ScreenRowAttributes(screen, 24), std::string(80, '\x70'));
    EXPECT_EQ(drivers::ConsoleGetCursor(), cursor);
    EXPECT_EQ(sim::ScreenRowText(screen, 0), "hello");
    // Nothing of the status area goes to the caller.
    EXPECT_EQ(machine.TakeReceived(), "");
}

TEST_F(StatusScreenTest, EachPageReplacesTheWholeAreaAndSetsClockShown) {
    session.callerCity = "SPRINGFIELD, IL";
    session.homePhone = "217-555-0101";
    session.workPhone = "217-555-0199";
    session.password = "SECRET";
    session.expirationDate = "12/31/99";
    struct Case {
        int16_t page;
        int16_t clockShown;
    };
    for (const Case c : {Case{0, 1}, Case{2, 0}, Case{4, 0}, Case{0, 1}}) {
        door::STATUS(c.page);
        const auto rows = StatusPageRows(c.page);
        EXPECT_EQ(operator_test::FullRow(machine.Screen(), 23), rows.row23 + std::string(80 - rows.row23.size(), ' '))
            << "page " << c.page;
        EXPECT_EQ(operator_test::FullRow(machine.Screen(), 24), rows.row24 + std::string(80 - rows.row24.size(), ' '))
            << "page " << c.page;
        EXPECT_EQ(session.clockShown, c.clockShown) << "page " << c.page;
    }
    door::STATUS(2);
    EXPECT_EQ(machine.Screen().At(24, 61).ch, 0x18);
    EXPECT_EQ(machine.Screen().At(24, 62).ch, 0x19);
}

// A full-width row reaches column 79 and no further: the output window and the other status
// row keep their cells.
TEST_F(StatusScreenTest, FullWidthRowsStayWithinTheirRow) {
    session.callerCity = std::string(40, 'C');
    session.homePhone = "217-555-0101";
    session.workPhone = std::string(40, '2');
    session.expirationDate = std::string(90, 'x');
    drivers::ConsoleSetCursor(22 * 256 + 3);
    door::STATUS(4);
    const auto& screen = machine.Screen();
    EXPECT_EQ(screen.At(23, 79).ch, '2');
    EXPECT_EQ(screen.At(24, 0).ch, ' ');
    EXPECT_EQ(screen.At(24, 1).ch, 'P');
    EXPECT_EQ(screen.At(24, 79).ch, 'x');
    EXPECT_EQ(screen.At(24, 79).attr, 0x70);
    EXPECT_EQ(sim::ScreenRowText(screen, 22), "");
    EXPECT_EQ(sim::ScreenRowAttributes(screen, 22), std::string(80, '\x07'));
    EXPECT_EQ(drivers::ConsoleGetCursor(), 22 * 256 + 3);
}

}  // namespace
