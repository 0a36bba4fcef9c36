// Steady time for timeouts and key timing, unaffected by changes of the wall clock.
#pragma once

#include <time.h>

#include <cstdint>

namespace host {

inline int64_t SteadyMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

inline int64_t SteadyMillis() { return SteadyMicros() / 1000; }

}  // namespace host
