// The door's clock, time credit, fixed waits and the two ways out.

#include "door/timing.h"

#include <array>
#include <cstdio>

#include "door/call_events.h"
#include "door/config.h"
#include "door/doorio.h"
#include "door/numbers.h"
#include "door/session.h"
#include "door/sysop_messages.h"
#include "door/time_left.h"
#include "drivers/console.h"
#include "drivers/serial.h"
#include "pc/dos/dos.h"
#include "pc/timer.h"

namespace door {
namespace {

// Days of the months before month m of a common year, minus 1, for m = 1 to 12; entry 13
// (364) is not used. Index 0 is unused as well.
constexpr std::array<int16_t, 14> kDayTable = {0, -1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364};

constexpr int32_t kSecondsTo1980 = 315532800;

struct TimingState {
    // Filled from the start, so that a wait before InitClock (a configuration message) counts
    // correctly even across the end of a month.
    std::array<int16_t, 14> dayTable = kDayTable;
    int32_t creditStart = 0;
};

TimingState timing;

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

int32_t TimeOfDay(const pc::DosTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

}  // namespace

void InitClock() { timing.dayTable = kDayTable; }

void ResetTiming() { timing = {}; }

int32_t GETTIME() {
    // Time of day first, then the date. When midnight passes between the two readings the
    // pair would be a day ahead (and the caller's time gone at once), so then it is read again.
    pc::DosTime t = pc::DosGetTime();
    pc::DosDate d = pc::DosGetDate();
    while (TimeOfDay(pc::DosGetTime()) < TimeOfDay(t)) {
        t = pc::DosGetTime();
        d = pc::DosGetDate();
    }
    const int32_t y = d.year - 1980;
    const int month = d.month < 1 ? 1 : d.month > 12 ? 12 : d.month;
    int32_t dayOfYear = timing.dayTable[month] + d.day;
    if (y % 4 == 0 && month > 2) dayOfYear += 1;
    // The leap days of the years from 1980 up to the year before.
    const int32_t leapDays = (y + 3) / 4;
    // 32-bit sums; unsigned so that a date past 2038 wraps instead of overflowing.
    const uint32_t days = uint32_t(y) * 365u + uint32_t(dayOfYear) + uint32_t(leapDays);
    const uint32_t seconds = days * 86400u + uint32_t(t.hour) * 3600u + uint32_t(t.minute) * 60u +
                             uint32_t(t.second) + uint32_t(kSecondsTo1980);
    return int32_t(seconds);
}

void TIMCRED(int16_t mode) {
    if (mode == 1) {
        timing.creditStart = GETTIME();
        return;
    }
    const int32_t elapsed = GETTIME() - timing.creditStart;
    session.timeAdjustMinutes = RoundHalfEven16(double(session.timeAdjustMinutes) + double(elapsed) / 60.0);
    CheckTimeLeft();
}

void WAIT(int16_t seconds) {
    const int32_t start = GETTIME();
    for (;;) {
        const int32_t passed = GETTIME() - start;
        if (passed >= seconds) return;
        // Sleep to the whole second at which the reading has moved on far enough; nothing
        // else is done meanwhile (no key, no time check, no carrier test).
        const pc::LocalMicros now = pc::Now();
        const pc::LocalMicros nextSecond = (now / 1000000 + 1) * 1000000;
        pc::SleepUntil(nextSecond + pc::LocalMicros(seconds - passed - 1) * 1000000);
    }
}

void LEAVE() {
    WriteAnsi("\x1b[0;1;33m");
    drivers::ConsoleWrite("\r\n\r\nReturning to " + session.bbsName + ".\r\n");
    WAIT(1);
    // The modem-control lines are left as they are, so that the BBS keeps the call.
    if (session.localMode == 0) drivers::SerialClose();
    CloseConfig();   // every other file is closed by the routine that opened it
    drivers::ConsoleSetCursor(0);
    pc::DosProgramEnd(0);
}

void CARRIER() {
    NoteCallEnd(CallEnd::LostCarrier);
    drivers::SerialClose();
    session.localMode = 1;
    drivers::ConsoleWrite("\r\n\r\nLost Carrier!\r\n\r\n");
    // Without a local screen the logs are the only place the operator can see it.
    ReportCallEndToSysop("Lost Carrier!", PortConcerned());
    CloseConfig();
    pc::DosProgramEnd(0);
}

std::string ClockText() {
    const pc::DosTime t = pc::DosGetTime();
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

std::string TimeOfDayText() {
    const pc::DosTime t = pc::DosGetTime();
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string DateText() {
    const pc::DosDate d = pc::DosGetDate();
    char year[8];
    std::snprintf(year, sizeof year, "%04d", d.year % 10000);
    return TwoDigits(d.month) + "-" + TwoDigits(d.day) + "-" + year;
}

int32_t SecondsSinceMidnight() { return TimeOfDay(pc::DosGetTime()); }

double TimeOfDaySeconds() {
    const pc::DosTime t = pc::DosGetTime();
    return double(TimeOfDay(t)) + double(t.microsecond) / 1e6;
}

}  // namespace door
