// A wall clock that a test steps while the program runs, loaded with LD_PRELOAD: the wall
// clock's readings (clock_gettime of CLOCK_REALTIME, gettimeofday, time) are shifted by the
// whole seconds written in the file that VELORA_TEST_WALL_CLOCK_SHIFT names, read afresh at
// every reading. The monotonic clock and every other clock are left as they are.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

ClockGettime RealClockGettime() {
    static const ClockGettime real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

time_t ShiftSeconds() {
    const char* path = std::getenv("VELORA_TEST_WALL_CLOCK_SHIFT");
    if (path == nullptr) return 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 ? time_t(std::strtoll(text, nullptr, 10)) : 0;
}

bool IsWallClock(clockid_t id) { return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE; }

}  // namespace

extern "C" {

int clock_gettime(clockid_t id, timespec* now) {
    const ClockGettime real = RealClockGettime();
    if (real == nullptr) return -1;
    const int result = real(id, now);
    if (result == 0 && IsWallClock(id)) now->tv_sec += ShiftSeconds();
    return result;
}

int gettimeofday(timeval* now, void*) {
    timespec wall{};
    if (clock_gettime(CLOCK_REALTIME, &wall) != 0) return -1;
    *now = timeval{wall.tv_sec, suseconds_t(wall.tv_nsec / 1000)};
    return 0;
}

time_t time(time_t* now) {
    timespec wall{};
    if (clock_gettime(CLOCK_REALTIME, &wall) != 0) return time_t(-1);
    if (now != nullptr) *now = wall.tv_sec;
    return wall.tv_sec;
}

}  // extern "C"
