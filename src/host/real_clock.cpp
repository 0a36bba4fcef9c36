// The Linux clock. Time is read from the wall clock and shifted by the local zone's offset, so
// that the machine sees local time counted as if it were UTC. Sleeps run against the monotonic
// clock: a deadline is turned into a monotonic one once, so a run of short pauses does not
// drift and a change of the wall clock does not stretch a pause.
#include "host/real_clock.h"

#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>

#include "host/signals.h"

namespace host {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

timespec MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec AddMicros(timespec at, int64_t micros) {
    int64_t nanos = int64_t(at.tv_nsec) + (micros % kMicrosPerSecond) * 1000;
    at.tv_sec += time_t(micros / kMicrosPerSecond);
    if (nanos >= 1'000'000'000) {
        nanos -= 1'000'000'000;
        at.tv_sec += 1;
    } else if (nanos < 0) {
        nanos += 1'000'000'000;
        at.tv_sec -= 1;
    }
    at.tv_nsec = long(nanos);
    return at;
}

timespec MicrosToTimespec(int64_t micros) {
    return timespec{time_t(micros / kMicrosPerSecond), long((micros % kMicrosPerSecond) * 1000)};
}

uint64_t inputEpoch = 1;

}  // namespace

uint64_t InputEpoch() { return inputEpoch; }

pc::LocalMicros RealClock::Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    return (int64_t(tv.tv_sec) + local.tm_gmtoff) * kMicrosPerSecond + tv.tv_usec;
}

void RealClock::SleepUntil(pc::LocalMicros deadline) {
    int64_t remaining = deadline - Now();
    ++inputEpoch;
    if (remaining <= 0) return;
    timespec until = AddMicros(MonotonicNow(), remaining);
    // On EINTR a signal handler ran: return, so that the next service point sees its flag.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void RealClock::IdleUntil(pc::LocalMicros deadline) {
    // The waking signals stay out from the look at their flags until ppoll lets them in, so a
    // signal that comes in between still ends this wait.
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &WakingSignals(), &previous);
    int64_t remaining = deadline - Now();
    if (wakeHint_) {
        int64_t hint = wakeHint_();
        if (hint >= 0) remaining = std::min(remaining, hint);
    }
    if (remaining <= 0 || DoorSignalPending()) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        ++inputEpoch;
        return;
    }
    std::vector<pollfd> fds;
    fds.reserve(watched_.size());
    for (int fd : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
    timespec timeout = MicrosToTimespec(remaining);
    // Readability, hang-up, a signal or the timeout all end the idle wait alike.
    if (ppoll(fds.data(), fds.size(), &timeout, &previous) != 0) ++inputEpoch;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void RealClock::WatchForInput(int fd) {
    if (fd < 0) return;
    if (std::find(watched_.begin(), watched_.end(), fd) == watched_.end()) watched_.push_back(fd);
}

void RealClock::StopWatching(int fd) {
    watched_.erase(std::remove(watched_.begin(), watched_.end(), fd), watched_.end());
}

void RealClock::SetWakeHint(std::function<int64_t()> hint) { wakeHint_ = std::move(hint); }

}  // namespace host
