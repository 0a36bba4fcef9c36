// The local offset, recomputed once per second of the clock (see local_offset.h).
#include "host/system/local_offset.h"

namespace host {

int64_t LocalOffset::At(time_t utcSecond) {
    if (known_ && utcSecond == second_) return offset_;
    tm local{};
    localtime_r(&utcSecond, &local);
    known_ = true;
    second_ = utcSecond;
    offset_ = local.tm_gmtoff;
    return offset_;
}

}  // namespace host
