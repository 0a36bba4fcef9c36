// The Linux clock. Elapsed time is the monotonic clock; the local date and time is the wall
// clock shifted by the local zone's offset, counted as if it were UTC (the machine reads it
// once, at boot, to set its own clock). Every wait is one ppoll() with a relative timeout,
// which runs on the monotonic clock too, so a wait ends when the clock it is measured on has
// reached its deadline, and a change of the wall clock neither stretches nor cuts it; the time
// left is taken from the deadline at each call, so a run of short pauses does not drift. No
// wait begins while a signal's flag waits for the service point.
#include "host/system/real_clock.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "host/system/signals.h"
#include "host/system/steady_clock.h"

namespace host {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kLongestSleep = kMicrosPerSecond;

timespec MicrosToTimespec(int64_t micros) {
    return timespec{time_t(micros / kMicrosPerSecond), long((micros % kMicrosPerSecond) * 1000)};
}

uint64_t inputEpoch = 1;
uint64_t hangUpsSeen = 0;

// What the last wait saw (see LastWaitFound): valid while the input epoch is still epoch.
struct WaitReport {
    uint64_t epoch = 0;   // 0: no report
    uint64_t wait = 0;
    std::vector<pollfd> fds;
};
WaitReport lastWait;

// What a sleep asks of a line's descriptor: only whether the other end is gone (a hang-up and
// an error are always reported; POLLRDHUP is a socket peer that closed).
constexpr short kHangUpEvents = POLLRDHUP;
constexpr short kGone = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

}  // namespace

// A signal or a lost line is news too: the devices look at their lines again.
uint64_t InputEpoch() { return inputEpoch + DoorSignalsRaised(); }

void MoveInputEpoch() { ++inputEpoch; }

uint64_t HangUpsSeen() { return hangUpsSeen; }

pc::ElapsedMicros RealClock::Now() { return SteadyMicros(); }

uint64_t WaitsMade() { return lastWait.wait; }

bool LastWaitFound(int fd, WaitFinding& finding) {
    if (lastWait.epoch == 0 || lastWait.epoch != InputEpoch()) return false;
    for (const pollfd& entry : lastWait.fds) {
        if (entry.fd != fd) continue;
        finding = WaitFinding{entry.events, entry.revents, lastWait.wait};
        return true;
    }
    return false;
}

pc::LocalMicros RealClock::LocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) + localOffset_.At(now.tv_sec)) * kMicrosPerSecond + now.tv_nsec / 1000;
}

void RealClock::SleepUntil(pc::ElapsedMicros deadline) {
    int64_t remaining = deadline - Now();
    ++inputEpoch;
    if (remaining <= 0) return;
    // A long sleep (a WAIT of several seconds) is taken a second at a time: the machine's
    // service point between the pieces looks at the caller's line, so a caller who hangs up
    // meanwhile is seen within a second, and the line's own hang-up ends the sleep at once.
    std::vector<pollfd> fds;
    AddHangUpWatches(fds);
    for (int fd : sleepWatched_) fds.push_back(pollfd{fd, POLLIN, 0});   // these only end the sleep
    const bool woken = Wait(fds, std::min(remaining, kLongestSleep));
    NoteWaitReport(fds);
    if (woken) NoteHangUps(fds);
}

void RealClock::IdleUntil(pc::ElapsedMicros deadline) {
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
    fds.reserve(watched_.size() + hangUpWatched_.size());
    for (int fd : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
    AddHangUpWatches(fds);
    const bool woken = Wait(fds, remaining);
    if (woken) ++inputEpoch;
    NoteWaitReport(fds);
    if (woken) NoteHangUps(fds);
}

void RealClock::AddHangUpWatches(std::vector<pollfd>& fds) const {
    for (const HangUpWatch& watch : hangUpWatched_) {
        if (watch.seen) continue;
        auto same = std::find_if(fds.begin(), fds.end(), [&watch](const pollfd& fd) { return fd.fd == watch.fd; });
        if (same != fds.end()) {
            same->events |= kHangUpEvents;
        } else {
            fds.push_back(pollfd{watch.fd, kHangUpEvents, 0});
        }
    }
}

void RealClock::NoteHangUps(const std::vector<pollfd>& fds) {
    for (const pollfd& fd : fds) {
        if ((fd.revents & kGone) == 0) continue;
        for (HangUpWatch& watch : hangUpWatched_) {
            if (watch.fd != fd.fd || watch.seen) continue;
            watch.seen = true;
            ++hangUpsSeen;
        }
    }
}

bool RealClock::Wait(std::vector<pollfd>& fds, int64_t micros) {
    // A signal that came before the wait, or a line that found its caller gone, has left its
    // flag, and the wait does not begin; one that comes during it ends it.
    const timespec timeout = MicrosToTimespec(micros);
    const int ready = PollUnlessSignalled(fds.data(), fds.size(), &timeout);
    waitReported_ = ready >= 0;
    return ready != 0;
}

void RealClock::NoteWaitReport(const std::vector<pollfd>& fds) {
    ++lastWait.wait;
    lastWait.epoch = waitReported_ ? InputEpoch() : 0;
    lastWait.fds.assign(fds.begin(), fds.end());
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
