// The time-left check: the minutes left, the one warning, the expiry and the chat exception.
#include <gtest/gtest.h>

#include <string>

#include "door/session.h"
#include "door/time_left.h"
#include "operator_machine.h"

namespace {

using door::session;
using operator_test::Caller;
using operator_test::ExitCodeOf;
using operator_test::OperatorMachine;

const std::string kWarning = "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n";
const std::string kExpired = "\r\n\r\nYour Time Has Expired!\r\n";

TEST(TimeLeftTest, MinutesLeftRoundHalfToEven) {
    struct Case {
        int16_t remaining;
        int16_t adjust;
        int elapsedSeconds;
        int16_t expected;
    };
    const Case cases[] = {
        {60, 0, 0, 60},  {60, 0, 89, 59},  {60, 0, 90, 58},   // 58.5 goes to 58
        {60, 0, 30, 60},                                      // 59.5 goes to 60
        {60, 0, 31, 59}, {10, 15, 0, 25},  {20, -15, 150, 2}, // 2.5 goes to 2
        {20, -15, 210, 2},                                    // 1.5 goes to 2
    };
    for (const Case& c : cases) {
        OperatorMachine machine(Caller::Local);
        session.minutesRemaining = c.remaining;
        session.timeAdjustMinutes = c.adjust;
        machine.clock.Advance(sim::Seconds(c.elapsedSeconds));
        door::CheckTimeLeft();
        EXPECT_EQ(session.minutesLeft, c.expected)
            << c.remaining << " + " << c.adjust << " after " << c.elapsedSeconds << " s";
    }
}

TEST(TimeLeftTest, RemoteCallerIsWarnedOnceAtFiveMinutes) {
    OperatorMachine machine(Caller::Remote);
    session.minutesRemaining = 10;
    door::CheckTimeLeft();
    EXPECT_EQ(session.fiveMinuteWarning, 1);   // armed at the first check
    machine.clock.Advance(sim::Seconds(4 * 60 + 29));
    door::CheckTimeLeft();
    EXPECT_EQ(session.minutesLeft, 6);
    EXPECT_EQ(machine.TakeReceived(), "");

    machine.clock.Advance(sim::Seconds(1));   // 5.5 minutes left: rounds to 6
    door::CheckTimeLeft();
    EXPECT_EQ(session.minutesLeft, 6);
    EXPECT_EQ(session.fiveMinuteWarning, 1);
    machine.clock.Advance(sim::Seconds(1));
    door::CheckTimeLeft();
    EXPECT_EQ(session.minutesLeft, 5);
    EXPECT_EQ(session.fiveMinuteWarning, 2);
    EXPECT_EQ(machine.TakeReceived(), kWarning);
    EXPECT_NE(sim::FindRow(machine.Screen(), "You Have Less Than 5 Minutes Left!"), -1);

    // Time given later and taken again brings no second warning.
    session.timeAdjustMinutes = 20;
    door::CheckTimeLeft();
    session.timeAdjustMinutes = 0;
    machine.clock.Advance(sim::Minutes(3));
    door::CheckTimeLeft();
    EXPECT_EQ(machine.TakeReceived(), "");
}

TEST(TimeLeftTest, ExpiryShowsTheMessageAndLeaves) {
    OperatorMachine machine(Caller::Remote);
    session.minutesRemaining = 1;
    door::CheckTimeLeft();
    EXPECT_EQ(machine.TakeReceived(), kWarning);   // one minute left
    machine.clock.Advance(sim::Seconds(30));        // half a minute left rounds to 0

    EXPECT_EQ(ExitCodeOf([] { door::CheckTimeLeft(); }), 0);

    EXPECT_EQ(session.minutesLeft, 0);
    EXPECT_EQ(machine.TakeReceived(), "\x1b[0;1;31m" + kExpired + "\x1b[0;1;33m" +
                                          "\x1b[0;1;33m\r\n\r\nReturning to Test Board.\r\n");
}

TEST(TimeLeftTest, LocalCallIsNeverWarned) {
    OperatorMachine machine(Caller::Local);
    session.minutesRemaining = 4;
    door::CheckTimeLeft();
    machine.clock.Advance(sim::Minutes(2));
    door::CheckTimeLeft();
    EXPECT_EQ(session.minutesLeft, 2);
    EXPECT_EQ(session.fiveMinuteWarning, 0);
    EXPECT_EQ(sim::FindRow(machine.Screen(), "Minutes Left"), -1);
}

TEST(TimeLeftTest, NothingIsLookedAtDuringTheOperatorChat) {
    OperatorMachine machine(Caller::Remote);
    session.minutesRemaining = 0;
    session.minutesLeft = 42;
    session.chatActive = 1;
    EXPECT_EQ(ExitCodeOf([] { door::CheckTimeLeft(); }), -1);
    EXPECT_EQ(session.minutesLeft, 42);
    EXPECT_EQ(session.fiveMinuteWarning, 0);
    EXPECT_EQ(machine.TakeReceived(), "");
}

}  // namespace
