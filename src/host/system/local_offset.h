// The local zone's offset from UTC, kept between clock reads: a time-zone conversion at every
// read of the local time is costly, and a reader may read it often (the machine reads it when
// it sets its clock at boot).
#pragma once

#include <time.h>

#include <cstdint>

namespace host {

class LocalOffset {
public:
    // Seconds east of UTC that local time is at the given UTC second. The zone's rules are
    // asked again only for a second other than the one asked last (at most once a second on a
    // running clock), so a change of offset (summer time, a new TZ after tzset) is seen from
    // the next second on, and a change of the zone's rules at a whole second exactly.
    int64_t At(time_t utcSecond);

private:
    bool known_ = false;
    time_t second_ = 0;
    int64_t offset_ = 0;
};

}  // namespace host
