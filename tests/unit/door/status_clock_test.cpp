// The status clock: only on the main page, never sooner than 60 seconds after its last change.
#include <gtest/gtest.h>

#include <string>

#include "door/session.h"
#include "door/status.h"
#include "door/status_clock.h"
#include "operator_machine.h"

namespace {

using door::session;

class StatusClockTest : public ::testing::Test {
protected:
    std::string ClockCells() const { return operator_test::FullRow(machine.Screen(), 23).substr(74, 5); }
    operator_test::OperatorMachine machine{operator_test::Caller::Remote,
                                           sim::LocalTime(2026, 12, 22, 14, 5, 30)};
};

TEST_F(StatusClockTest, AdvancesAtMostOncePerMinuteWhileTheMainPageShows) {
    door::STATUS(0);
    door::TickClock();   // the first call only starts the clock
    ASSERT_EQ(ClockCells(), "14:05");

    machine.clock.Advance(sim::Seconds(59));   // 14:06:29, the minute has turned
    door::TickClock();
    EXPECT_EQ(ClockCells(), "14:05");

    drivers::ConsoleSetCursor(10 * 256 + 20);
    machine.clock.Advance(sim::Seconds(1));   // 60 seconds since the clock started
    machine.TakeReceived();
    door::TickClock();
    EXPECT_EQ(ClockCells(), "14:06");
    EXPECT_EQ(session.statusClock, "14:06");
    EXPECT_EQ(sim::ScreenRowAttributes(machine.Screen(), 23).substr(74, 5), std::string(5, '\x70'));
    EXPECT_EQ(drivers::ConsoleGetCursor(), 10 * 256 + 20);
    EXPECT_EQ(machine.TakeReceived(), "");   // only the local screen

    // The 60 seconds count from the last change, not from the minute on the clock.
    machine.clock.Advance(sim::Seconds(50));   // 14:07:20
    door::TickClock();
    EXPECT_EQ(ClockCells(), "14:06");
    machine.clock.Advance(sim::Seconds(10));
    door::TickClock();
    EXPECT_EQ(ClockCells(), "14:07");
}

TEST_F(StatusClockTest, StopsWhileAnotherPageShows) {
    door::STATUS(0);
    door::TickClock();
    door::STATUS(2);
    const std::string keyPage = operator_test::FullRow(machine.Screen(), 23);
    machine.clock.Advance(sim::Minutes(5));
    door::TickClock();
    EXPECT_EQ(operator_test::FullRow(machine.Screen(), 23), keyPage);
    EXPECT_EQ(session.statusClock, "14:05");

    door::STATUS(0);   // the main page shows the time of day at once
    EXPECT_EQ(ClockCells(), "14:10");
}

TEST_F(StatusClockTest, FirstCallOnlyStartsTheClockAndResetStartsItAgain) {
    door::STATUS(0);
    machine.clock.Advance(sim::Minutes(3));
    door::TickClock();   // first call: no update however long since the page was drawn
    EXPECT_EQ(ClockCells(), "14:05");

    door::ResetStatusClock();
    machine.clock.Advance(sim::Minutes(3));
    door::TickClock();   // started afresh
    EXPECT_EQ(ClockCells(), "14:05");
    machine.clock.Advance(sim::Seconds(60));
    door::TickClock();
    EXPECT_EQ(ClockCells(), "14:12");
}

}  // namespace
