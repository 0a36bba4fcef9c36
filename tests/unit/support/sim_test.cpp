// The simulated backends that every scripted run stands on.
#include <gtest/gtest.h>

#include "support/sim.h"

namespace {

TEST(SimClock, IdleStopsAtTheNextEventStillToCome) {
    sim::SimClock clock(1000);
    sim::ScriptedLine line(clock);
    line.AddInput(1000, "now");        // due already: does not hold the idle up
    line.AddInput(5000, "later");
    clock.IdleUntil(9000);
    EXPECT_EQ(clock.Now(), 5000);
    uint8_t buffer[16];
    EXPECT_EQ(line.Read(buffer, sizeof buffer), 8u);
    clock.IdleUntil(9000);
    EXPECT_EQ(clock.Now(), 9000);
}

TEST(SimClock, TimeLimitStopsARunThatNeverEnds) {
    sim::SimClock clock(0, sim::Seconds(10));
    clock.SleepUntil(sim::Seconds(10));
    EXPECT_THROW(clock.SleepUntil(sim::Seconds(10) + 1), sim::TimeLimitReached);
    EXPECT_EQ(clock.Now(), sim::Seconds(10));

    // Waits that never move time are a run that never ends too.
    EXPECT_THROW(
        {
            for (;;) clock.IdleUntil(0);
        },
        sim::TimeLimitReached);
}

TEST(ScriptedLine, ReadsInOrderAcrossChunksAndHangsUp) {
    sim::SimClock clock(0);
    sim::ScriptedLine line(clock);
    line.AddInput(20, "cd");
    line.AddInput(10, "ab");
    line.AddInput(10, "AB");   // same time: after the earlier one
    line.HangUpAt(30);
    clock.SleepUntil(20);
    uint8_t buffer[3];
    std::string got;
    for (size_t n; (n = line.Read(buffer, sizeof buffer)) > 0;) got.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_EQ(got, "abABcd");
    const uint8_t hello[] = {'h', 'i'};
    line.Write(hello, 2);
    EXPECT_TRUE(line.Carrier());
    clock.IdleUntil(100);
    EXPECT_EQ(clock.Now(), 30);   // the hang-up wakes an idle wait
    EXPECT_FALSE(line.Carrier());
    line.Write(hello, 2);
    EXPECT_EQ(line.Received(), "hi");
    EXPECT_EQ(line.WrittenAfterHangup(), 2u);
}

TEST(ScriptedLine, ClearToSendFollowsItsSchedule) {
    sim::SimClock clock(0);
    sim::ScriptedLine line(clock);
    line.SetClearToSend(false);
    line.SetClearToSendAt(50, true);
    EXPECT_FALSE(line.ClearToSend());
    clock.IdleUntil(1000);
    EXPECT_EQ(clock.Now(), 50);
    EXPECT_TRUE(line.ClearToSend());
}

}  // namespace
