// The local offset kept between clock reads: exact across a change of the zone's offset (the
// zone's rules are asked for every new second), and a zone changed in the process (TZ, then
// tzset) is taken from the next second on.
#include "host/system/local_offset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace host {
namespace {

// Sets TZ for one test and puts the one before back.
class ZoneFor {
public:
    explicit ZoneFor(const char* zone) {
        if (const char* before = std::getenv("TZ")) before_ = before;
        Set(zone);
    }
    ~ZoneFor() {
        if (before_) {
            setenv("TZ", before_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    void Set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> before_;
};

time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// Central European time goes to summer time at 01:00 UTC on the last Sunday of March.
TEST(LocalOffset, FollowsTheZoneAcrossTheMinuteItsOffsetChanges) {
    ZoneFor zone("CET-1CEST,M3.5.0,M10.5.0/3");
    LocalOffset offset;
    const time_t change = Utc(2026, 3, 29, 1, 0, 0);
    EXPECT_EQ(offset.At(change - 61), 3600);
    EXPECT_EQ(offset.At(change - 1), 3600);
    EXPECT_EQ(offset.At(change), 7200);
    EXPECT_EQ(offset.At(change + 59), 7200);
    EXPECT_EQ(offset.At(change - 1), 3600);   // and back: every second is asked for itself
}

TEST(LocalOffset, AZoneChangedInTheProcessCountsFromTheNextSecond) {
    ZoneFor zone("UTC0");
    LocalOffset offset;
    const time_t t = Utc(2026, 12, 25, 18, 30, 0);
    EXPECT_EQ(offset.At(t), 0);
    zone.Set("EST5");
    EXPECT_EQ(offset.At(t), 0);   // kept within the second: no conversion per read
    EXPECT_EQ(offset.At(t + 1), -5 * 3600);
    zone.Set("NPT-5:45");
    EXPECT_EQ(offset.At(t + 2), 5 * 3600 + 45 * 60);
}

}  // namespace
}  // namespace host
