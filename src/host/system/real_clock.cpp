// The Linux clock. Time is read from the wall clock and shifted by the local zone's offset
// (kept from one second to the next, see local_offset.h), so that the machine sees local time
// counted as if it were UTC. Every wait is one ppoll() with a
// relative timeout, which runs on the monotonic clock, so a change of the wall clock does not
// stretch a pause; the time left is taken from the deadline at each call, so a run of short
// pauses does not drift. No wait begins while a signal's flag waits for the service point.
#include "host/system/real_clock.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "host/system/signals.h"

namespace host {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kLongestSleep = kMicrosPerSecond;

timespec MicrosToTimespec(int64_t micros) {
    return timespec{time_t(micros / kMicrosPerSecond), long((micros % kMicrosPerSecond) * 1000)};
}

uint64_t inputEpoch = 1;
uint64_t hangUpsSeen = 0;

// What a sleep asks of a line's descriptor: only whether the other end is gone (a hang-up and
// an error are always reported; POLLRDHUP is a socket peer that closed).
constexpr short kHangUpEvents = POLLRDHUP;
constexpr short kGone = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

}  // namespace

// A signal or a lost line is news too: the devices look at their lines again.
uint64_t InputEpoch() { return inputEpoch + DoorSignalsRaised(); }

void MoveInputEpoch() { ++inputEpoch; }

uint64_t HangUpsSeen() { return hangUpsSeen; }

pc::LocalMicros RealClock::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) + localOffset_.At(now.tv_sec)) * kMicrosPerSecond + now.tv_nsec / 1000;
}

void RealClock::SleepUntil(pc::LocalMicros deadline) {
    int64_t remaining = deadline - Now();
    ++inputEpoch;
    if (remaining <= 0) return;
    // A long sleep (a WAIT of several seconds) is taken a second at a time: the machine's
    // service point between the pieces looks at the caller's line, so a caller who hangs up
    // meanwhile is seen within a second, and the line's own hang-up ends the sleep at once.
    std::vector<pollfd> fds;
    for (const HangUpWatch& watch : hangUpWatched_) {
        if (!watch.seen) fds.push_back(pollfd{watch.fd, kHangUpEvents, 0});
    }
    const size_t hangUpFds = fds.size();
    for (int fd : sleepWatched_) fds.push_back(pollfd{fd, POLLIN, 0});
    if (!Wait(fds, std::min(remaining, kLongestSleep))) return;
    fds.resize(hangUpFds);   // the others only end the sleep
    for (const pollfd& fd : fds) {
        if ((fd.revents & kGone) == 0) continue;
        for (HangUpWatch& watch : hangUpWatched_) {
            if (watch.fd == fd.fd) watch.seen = true;
        }
        ++hangUpsSeen;
    }
}

void RealClock::IdleUntil(pc::LocalMicros deadline) {
    int64_t remaining = deadline - Now();
    if (wakeHint_) {
        int64_t hint = wakeHint_();
        if (hint >= 0) remaining = std::min(remaining, hint);
    }
    if (remaining <= 0) {
        ++inputEpoch;
        return;
    }
    // Readability, hang-up, a signal or the timeout all end the idle wait alike.
    std::vector<pollfd> fds;
    fds.reserve(watched_.size());
    for (int fd : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
    if (Wait(fds, remaining)) ++inputEpoch;
}

bool RealClock::Wait(std::vector<pollfd>& fds, int64_t micros) {
    // A signal that came before the wait, or a line that found its caller gone, has left its
    // flag, and the wait does not begin; one that comes during it ends it.
    const timespec timeout = MicrosToTimespec(micros);
    return PollUnlessSignalled(fds.data(), fds.size(), &timeout) != 0;
}

void RealClock::WatchForInput(int fd) {
    if (fd < 0) return;
    if (std::find(watched_.begin(), watched_.end(), fd) == watched_.end()) watched_.push_back(fd);
}

void RealClock::StopWatching(int fd) {
    watched_.erase(std::remove(watched_.begin(), watched_.end(), fd), watched_.end());
}

void RealClock::WatchDuringSleep(int fd) {
    if (fd < 0) return;
    if (std::find(sleepWatched_.begin(), sleepWatched_.end(), fd) == sleepWatched_.end()) sleepWatched_.push_back(fd);
}

void RealClock::StopWatchingDuringSleep(int fd) {
    sleepWatched_.erase(std::remove(sleepWatched_.begin(), sleepWatched_.end(), fd), sleepWatched_.end());
}

void RealClock::WatchForHangUp(int fd) {
    if (fd < 0) return;
    for (const HangUpWatch& watch : hangUpWatched_) {
        if (watch.fd == fd) return;
    }
    hangUpWatched_.push_back(HangUpWatch{fd, false});
}

void RealClock::StopWatchingForHangUp(int fd) {
    hangUpWatched_.erase(std::remove_if(hangUpWatched_.begin(), hangUpWatched_.end(),
                                        [fd](const HangUpWatch& watch) { return watch.fd == fd; }),
                         hangUpWatched_.end());
}

void RealClock::SetWakeHint(std::function<int64_t()> hint) { wakeHint_ = std::move(hint); }

}  // namespace host
