// The door's clock against POSIX time, time credit rounding, the sleeping WAIT, and the two
// ways out.
#include "door/timing.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <string>

#include "door/doorio.h"
#include "door/session.h"
#include "door_machine.h"
#include "drivers/console.h"
#include "drivers/serial.h"
#include "pc/interrupts.h"
#include "support/host_files.h"

namespace {

using door::session;

struct DateTime {
    int year, month, day, hour, minute, second;
};

// The POSIX time of the date and time read as UTC, from the C library as an independent oracle.
int64_t PosixTime(const DateTime& t) {
    struct tm parts {};
    parts.tm_year = t.year - 1900;
    parts.tm_mon = t.month - 1;
    parts.tm_mday = t.day;
    parts.tm_hour = t.hour;
    parts.tm_min = t.minute;
    parts.tm_sec = t.second;
    return int64_t(timegm(&parts));
}

pc::LocalMicros At(const DateTime& t) {
    return sim::LocalTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

TEST(DoorTimingTest, GettimeEqualsPosixTimeOfTheLocalDateAndTime) {
    // In ascending order: the one clock only moves forward.
    const DateTime dates[] = {
        {1980, 1, 1, 0, 0, 0},     {1980, 1, 31, 23, 59, 59}, {1980, 2, 29, 12, 0, 0},  {1980, 3, 1, 0, 0, 0},
        {1980, 12, 31, 23, 59, 59}, {1981, 1, 1, 0, 0, 0},    {1981, 3, 1, 0, 0, 0},    {1999, 12, 31, 23, 59, 59},
        {2000, 2, 29, 6, 30, 0},   {2000, 3, 1, 0, 0, 0},     {2024, 2, 29, 23, 59, 59}, {2024, 3, 1, 0, 0, 0},
        {2026, 12, 22, 14, 5, 0},  {2038, 1, 19, 3, 14, 7},
    };
    doortest::DoorMachine machine({.start = At(dates[0])});
    machine.clock.SetLimit(At({2040, 1, 1, 0, 0, 0}));
    door::InitClock();
    EXPECT_EQ(door::GETTIME(), 315532800);
    for (const DateTime& date : dates) {
        machine.clock.Advance(At(date) - machine.clock.Now());
        EXPECT_EQ(door::GETTIME(), PosixTime(date)) << date.year << '-' << date.month << '-' << date.day;
    }
}

TEST(DoorTimingTest, GettimeRunsOnAcrossMidnightAndTheYearEnd) {
    const std::pair<DateTime, DateTime> spans[] = {
        {{2026, 12, 22, 23, 59, 30}, {2026, 12, 23, 0, 0, 30}},
        {{2026, 12, 31, 23, 59, 59}, {2027, 1, 1, 0, 0, 0}},
        {{2028, 2, 28, 23, 59, 59}, {2028, 2, 29, 0, 0, 0}},
        {{2028, 2, 29, 23, 59, 59}, {2028, 3, 1, 0, 0, 0}},
    };
    const int64_t differences[] = {60, 1, 1, 1};
    for (size_t i = 0; i < std::size(spans); ++i) {
        doortest::DoorMachine machine({.start = At(spans[i].first)});
        door::InitClock();
        const int32_t before = door::GETTIME();
        machine.clock.Advance(At(spans[i].second) - At(spans[i].first));
        EXPECT_EQ(door::GETTIME() - before, differences[i]) << i;
    }
}

// A clock that moves on by a microsecond at every reading.
class SteppingClock : public pc::Clock {
public:
    explicit SteppingClock(pc::LocalMicros start) : now_(start) {}
    pc::LocalMicros Now() override { return now_++; }
    void SleepUntil(pc::LocalMicros deadline) override { now_ = std::max(now_, deadline); }
    void IdleUntil(pc::LocalMicros deadline) override { now_ = std::max(now_, deadline); }

private:
    pc::LocalMicros now_;
};

TEST(DoorTimingTest, GettimeNeverJumpsADayAheadWhenMidnightPassesWhileItReads) {
    for (int before = 1; before <= 8; ++before) {
        SteppingClock clock(sim::LocalTime(2026, 12, 23, 0, 0, 0) - before);
        pc::Backends backends;
        backends.clock = &clock;
        backends.files = &sim::HostFileSystem();
        backends.workDirectory = "/";
        pc::BootMachine(backends);
        const int64_t value = door::GETTIME();
        pc::ShutdownMachine();
        EXPECT_TRUE(value == PosixTime({2026, 12, 22, 23, 59, 59}) || value == PosixTime({2026, 12, 23, 0, 0, 0}))
            << before << " us before midnight: " << value;
    }
}

TEST(DoorTimingTest, TimeCreditRoundsHalvesToEven) {
    struct Case {
        int16_t adjustBefore;
        int seconds;
        int16_t adjustAfter;
    };
    const Case cases[] = {
        {0, 90, 2}, {0, 30, 0}, {0, 150, 2}, {1, 30, 2}, {0, 210, 4}, {0, 29, 0}, {0, 31, 1}, {-3, 90, -2}, {5, 0, 5},
    };
    for (const Case& c : cases) {
        doortest::DoorMachine machine;
        door::InitClock();
        session.chatActive = 1;   // keeps the time-left check out of the way
        session.timeAdjustMinutes = c.adjustBefore;
        door::TIMCRED(1);
        machine.clock.Advance(sim::Seconds(c.seconds));
        door::TIMCRED(0);
        EXPECT_EQ(session.timeAdjustMinutes, c.adjustAfter) << c.adjustBefore << " + " << c.seconds << " s";
    }
}

TEST(DoorTimingTest, WaitSleepsToTheWholeSecondAndTouchesNothing) {
    const std::pair<int16_t, pc::LocalMicros> cases[] = {
        {5, sim::Millis(4700)}, {1, sim::Millis(700)}, {2, sim::Millis(1700)}, {0, 0}, {-3, 0},
    };
    for (const auto& [seconds, lasts] : cases) {
        doortest::DoorMachine machine({.withLine = true, .start = sim::LocalTime(2026, 12, 22, 23, 59, 58, 300000)});
        machine.terminal->AddKey(machine.clock.Now(), sim::keys::Char('k'));
        machine.line->AddInput(machine.clock.Now(), "typed ahead");
        door::InitClock();
        door::WAIT(seconds);
        EXPECT_EQ(machine.Elapsed(), lasts) << seconds << " s, across midnight";
        EXPECT_LE(machine.clock.SleepCalls(), 2u) << "sleeps instead of spinning";
        EXPECT_EQ(drivers::ConsoleKeyWaiting(), sim::keys::Char('k')) << "no key is taken";
    }
}

TEST(DoorTimingTest, TextsOfTheTimeOfDay) {
    doortest::DoorMachine machine({.start = sim::LocalTime(2027, 3, 4, 9, 7, 5, 250000)});
    EXPECT_EQ(door::ClockText(), "09:07");
    EXPECT_EQ(door::TimeOfDayText(), "09:07:05");
    EXPECT_EQ(door::DateText(), "03-04-2027");
    EXPECT_EQ(door::SecondsSinceMidnight(), 9 * 3600 + 7 * 60 + 5);
    EXPECT_DOUBLE_EQ(door::TimeOfDaySeconds(), 9 * 3600 + 7 * 60 + 5.25);
}

class DoorExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        door::InitClock();
        session.bbsName = "Test Board";
        session.localMode = 1;
        drivers::ConsoleSetLocalFlag(&session.localMode);
        drivers::SetCarrierLostExit(door::CARRIER);
    }
    void OpenPort() {
        ASSERT_EQ(drivers::SerialOpenUart(0, 2400, 0, 0), 0);
        ASSERT_EQ(drivers::SerialSetLine(0, 8), 0);
        session.localMode = 0;
    }
    doortest::DoorMachine machine{{.withLine = true, .start = sim::LocalTime(2026, 12, 22, 14, 5, 0, 300000)}};
};

TEST_F(DoorExitTest, LeaveInLocalModeShowsTheBbsAndTouchesNoPort) {
    drivers::ConsoleSetCursor(0x0A05);
    EXPECT_EQ(machine.ExitCodeOf([] { door::LEAVE(); }), 0);
    EXPECT_EQ(machine.Row(12), "Returning to Test Board.");
    EXPECT_EQ(machine.Cursor(), std::make_pair(0, 0));
    EXPECT_EQ(machine.Elapsed(), sim::Millis(700)) << "one second's wait";
    EXPECT_EQ(machine.line->Received(), "");
    EXPECT_TRUE(machine.line->Configurations().empty());
}

TEST_F(DoorExitTest, LeaveWithACallerSendsTheMessageAndClosesThePort) {
    OpenPort();
    session.ansiGraphics = 1;
    EXPECT_EQ(machine.ExitCodeOf([] { door::LEAVE(); }), 0);
    EXPECT_EQ(machine.line->Received(), "\x1b[0;1;33m\r\n\r\nReturning to Test Board.\r\n");
    EXPECT_EQ(pc::DosGetVector(0x0C), nullptr) << "the port was closed";
}

TEST_F(DoorExitTest, LostCarrierShowsOnlyLocallyAndEnds) {
    OpenPort();
    machine.line->HangUpAt(machine.clock.Now());
    EXPECT_EQ(machine.ExitCodeOf([] { door::ShowText("never seen", 0, 0); }), 0);
    EXPECT_EQ(session.localMode, 1);
    EXPECT_NE(sim::FindRow(machine.Screen(), "Lost Carrier!"), -1);
    EXPECT_EQ(sim::FindRow(machine.Screen(), "Returning to"), -1) << "no leaving message";
    EXPECT_EQ(machine.line->Received(), "");
    EXPECT_EQ(machine.line->WrittenAfterHangup(), 0u);
    EXPECT_EQ(machine.Elapsed(), 0) << "no pause";
    EXPECT_EQ(pc::DosGetVector(0x0C), nullptr);
    EXPECT_TRUE(machine.errorLines.empty());
}

TEST(DoorExitWithoutTerminalTest, LostCarrierAlsoReachesTheErrorOutput) {
    doortest::DoorMachine machine({.withTerminal = false});
    session.localMode = 1;
    drivers::ConsoleSetLocalFlag(&session.localMode);
    session.comPort = 2;
    EXPECT_EQ(machine.ExitCodeOf([] { door::CARRIER(); }), 0);
    EXPECT_EQ(machine.errorLines, std::vector<std::string>{"Lost Carrier! (port COM2)"});
}

}  // namespace
