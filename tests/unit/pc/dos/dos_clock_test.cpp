// DOS date and time from the machine clock's local time, with no time zone applied.
#include <gtest/gtest.h>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "support/sim.h"

namespace {

TEST(DosClock, CalendarArithmetic) {
    struct Case { int y, mo, d, h, mi, s, us; };
    const Case cases[] = {
        {2026, 12, 22, 14, 5, 0, 0},
        {2024, 2, 29, 23, 59, 59, 999999},   // leap day, last microsecond
        {2000, 3, 1, 0, 0, 0, 0},
        {1970, 1, 1, 0, 0, 0, 1},
        {1969, 12, 31, 23, 0, 0, 0},         // before the epoch
        {2099, 12, 31, 12, 30, 15, 500000},
    };
    for (const Case& c : cases) {
        const pc::LocalMicros t = sim::LocalTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.us);
        sim::SimClock at(t);
        pc::Backends backends;
        backends.clock = &at;
        pc::BootMachine(backends);
        const pc::DosDate date = pc::DosGetDate();
        const pc::DosTime time = pc::DosGetTime();
        EXPECT_EQ(date.year, c.y);
        EXPECT_EQ(date.month, c.mo);
        EXPECT_EQ(date.day, c.d);
        EXPECT_EQ(time.hour, c.h);
        EXPECT_EQ(time.minute, c.mi);
        EXPECT_EQ(time.second, c.s);
        EXPECT_EQ(time.microsecond, c.us);
        pc::ShutdownMachine();
    }
}

}  // namespace
