// DOS date and time of day from the machine's clock. The clock counts local time as if it
// were UTC, so plain calendar arithmetic gives the local date: no time zone is applied.
#include "pc/dos/dos.h"
#include "pc/timer.h"

namespace pc {
namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 to the civil date (proleptic Gregorian calendar).
DosDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = FloorDivide(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return DosDate{year, month, day};
}

}  // namespace

DosDate DosGetDate() {
    const int64_t seconds = FloorDivide(Now(), kMicrosPerSecond);
    return CivilFromDays(FloorDivide(seconds, kSecondsPerDay));
}

DosTime DosGetTime() {
    const LocalMicros now = Now();
    const int64_t micros = now - FloorDivide(now, kMicrosPerSecond * kSecondsPerDay) * kMicrosPerSecond * kSecondsPerDay;
    const int64_t seconds = micros / kMicrosPerSecond;
    return DosTime{int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60),
                   int(micros % kMicrosPerSecond)};
}

}  // namespace pc
