// Waiting on the machine's clock: service points, presenting, early returns, idle on keys.
#include <gtest/gtest.h>

#include "pc/dos/dos.h"
#include "pc/timer.h"
#include "pc_fixture.h"

namespace {

// A clock whose sleeps come back early, as a sleep that a signal interrupts does.
class EarlyClock : public pc::Clock {
public:
    pc::LocalMicros Now() override { return now; }
    void SleepUntil(pc::LocalMicros deadline) override {
        ++sleeps;
        now = std::min(deadline, now + 1000);
    }
    void IdleUntil(pc::LocalMicros deadline) override {
        ++idles;
        now = deadline;
    }
    pc::LocalMicros now = 0;
    int sleeps = 0, idles = 0;
};

class TimerTest : public pctest::MachineTest {};

TEST_F(TimerTest, SleepGoesOnUntilTheDeadlineIsReallyReached) {
    EarlyClock early;
    pc::Backends backends;
    backends.clock = &early;
    pc::BootMachine(backends);
    int services = 0;
    pc::AddServiceHook([&] { ++services; });
    pc::SleepUntil(10000);
    EXPECT_EQ(early.now, 10000);
    EXPECT_EQ(early.sleeps, 10);
    EXPECT_GE(services, 2);
}

TEST_F(TimerTest, WaitsPresentTheScreenFirst) {
    Boot();
    pc::DosDirectConsoleOutput('a');
    pc::SleepUntil(clock.Now() + sim::Millis(5));
    EXPECT_EQ(terminal.PresentCount(), 1);
    pc::DosDirectConsoleOutput('b');
    pc::IdleUntil(clock.Now() + sim::Millis(5));
    EXPECT_EQ(terminal.PresentCount(), 2);
    EXPECT_EQ(sim::ScreenRowText(terminal.LastScreen(), 0), "ab");
}

TEST_F(TimerTest, IdleReturnsAtOnceWithAKeyWaiting) {
    Boot();
    const pc::LocalMicros start = clock.Now();
    terminal.AddKey(start, 'x');
    pc::IdleUntil(start + sim::Seconds(1));
    EXPECT_EQ(clock.Now(), start);
    EXPECT_EQ(clock.IdleCalls(), 0u);
}

TEST_F(TimerTest, IdleWakesForTheNextKeyAndSleepDoesNot) {
    Boot();
    const pc::LocalMicros start = clock.Now();
    terminal.AddKey(start + sim::Millis(3), 'x');
    pc::SleepUntil(start + sim::Millis(2));
    EXPECT_EQ(pc::Now(), start + sim::Millis(2));
    pc::IdleUntil(start + sim::Millis(10));
    EXPECT_EQ(pc::Now(), start + sim::Millis(3));
    pc::SleepUntil(start + sim::Millis(1));   // a deadline already past returns at once
    EXPECT_EQ(pc::Now(), start + sim::Millis(3));
}

}  // namespace
