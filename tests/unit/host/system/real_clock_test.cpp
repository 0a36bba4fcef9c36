// The real clock: local time counted as UTC, elapsed time on the monotonic clock, idle waits that end on input, on the wake hint
// and on a signal (also one that came just before the wait). Deadlines are far away, so a
// wait that returns did so for its reason.
#include "host/system/real_clock.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "host/system/signals.h"

namespace host {
namespace {

constexpr int64_t kSecond = 1'000'000;
constexpr int64_t kFarAway = 120 * kSecond;

TEST(RealClock, LocalTimeIsTheLocalTimeCountedAsUtc) {
    RealClock clock;
    time_t before = time(nullptr);
    pc::LocalMicros now = clock.LocalTime();
    tm local{};
    localtime_r(&before, &local);
    // The two readings are a moment apart; allow for a tick between them.
    int64_t apart = now / kSecond - (int64_t(before) + local.tm_gmtoff);
    EXPECT_GE(apart, 0);
    EXPECT_LE(apart, 2);
}

TEST(RealClock, NowIsTheMonotonicClock) {
    RealClock clock;
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const pc::ElapsedMicros now = clock.Now();
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(now, int64_t(before.tv_sec) * kSecond + before.tv_nsec / 1000);
    EXPECT_LE(now, int64_t(after.tv_sec) * kSecond + after.tv_nsec / 1000);
}

TEST(RealClock, IdleEndsWhenAWatchedDescriptorIsReadable) {
    RealClock clock;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    clock.WatchForInput(pipeFds[0]);
    clock.WatchForInput(pipeFds[0]);   // watching twice is watching once
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    pc::LocalMicros deadline = clock.Now() + kFarAway;
    clock.IdleUntil(deadline);
    EXPECT_LT(clock.Now(), deadline);
    clock.StopWatching(pipeFds[0]);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(RealClock, IdleEndsWhenTheWakeHintSaysSo) {
    RealClock clock;
    clock.SetWakeHint([] { return int64_t(0); });   // a lone ESC is due now
    pc::LocalMicros deadline = clock.Now() + kFarAway;
    clock.IdleUntil(deadline);
    EXPECT_LT(clock.Now(), deadline);
}

// A sleep ends when a watched line's other end goes (a pause while the persona types must not
// hide a hang-up), and says so through HangUpsSeen; the descriptor ends only that one sleep,
// so a line whose input still waits to be read cannot make the sleeps spin.
TEST(RealClock, SleepEndsOnceWhenAWatchedLineHangsUp) {
    RealClock clock;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    clock.WatchForHangUp(fds[0]);
    ASSERT_EQ(write(fds[1], "x", 1), 1);   // input alone does not end a sleep
    pc::LocalMicros soon = clock.Now() + 20'000;
    clock.SleepUntil(soon);
    EXPECT_GE(clock.Now(), soon);
    const uint64_t before = HangUpsSeen();
    close(fds[1]);
    const pc::LocalMicros deadline = clock.Now() + kFarAway;
    clock.SleepUntil(deadline);
    EXPECT_LT(clock.Now(), deadline);
    EXPECT_EQ(HangUpsSeen(), before + 1);
    soon = clock.Now() + 20'000;
    clock.SleepUntil(soon);
    EXPECT_GE(clock.Now(), soon);
    EXPECT_EQ(HangUpsSeen(), before + 1);
    clock.StopWatchingForHangUp(fds[0]);
    close(fds[0]);
}

// An idle wait watches the line's other descriptor (its output) for the hang-up as a sleep does,
// and one that runs out tells which descriptors it found quiet: a look at their carrier.
TEST(RealClock, IdleEndsOnceWhenAWatchedLineHangsUpAndARunOutWaitIsALook) {
    RealClock clock;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
    clock.WatchForHangUp(fds[0]);
    pc::ElapsedMicros soon = clock.Now() + 20'000;
    clock.IdleUntil(soon);
    EXPECT_GE(clock.Now(), soon);
    WaitFinding found;
    ASSERT_TRUE(LastWaitFound(fds[0], found));
    EXPECT_EQ(found.reported, 0) << "quiet";
    EXPECT_FALSE(LastWaitFound(other[0], found)) << "not watched";

    const uint64_t before = HangUpsSeen();
    close(fds[1]);
    const pc::ElapsedMicros deadline = clock.Now() + kFarAway;
    clock.IdleUntil(deadline);
    EXPECT_LT(clock.Now(), deadline);
    EXPECT_EQ(HangUpsSeen(), before + 1);
    ASSERT_TRUE(LastWaitFound(fds[0], found));
    EXPECT_NE(found.reported & POLLHUP, 0) << "the hang-up is what the wait found";
    // Seen once: it ends no further wait, and the door does not spin on it.
    soon = clock.Now() + 20'000;
    clock.IdleUntil(soon);
    EXPECT_GE(clock.Now(), soon);
    EXPECT_EQ(HangUpsSeen(), before + 1);
    clock.StopWatchingForHangUp(fds[0]);
    for (int fd : {fds[0], other[0], other[1]}) close(fd);
}

std::atomic<int> signalsSeen{0};
void CountSignal(int) { signalsSeen.fetch_add(1); }

TEST(RealClock, SleepReturnsEarlyWhenASignalHandlerRuns) {
    struct sigaction action {}, saved {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;   // as the door's handlers: sleeps still end
    sigaction(SIGUSR1, &action, &saved);

    RealClock clock;
    std::atomic<bool> done{false};
    pthread_t sleeper = pthread_self();
    // Keeps knocking until the sleep has ended, so the signal cannot come before the sleep.
    std::thread knocker([&] {
        while (!done.load()) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    pc::LocalMicros deadline = clock.Now() + kFarAway;
    clock.SleepUntil(deadline);
    done = true;
    knocker.join();
    EXPECT_LT(clock.Now(), deadline);
    EXPECT_GT(signalsSeen.load(), 0);
    sigaction(SIGUSR1, &saved, nullptr);
}

// The door's own handlers, put in place for one test and taken away again.
class DoorSignals {
public:
    DoorSignals() {
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
        InstallSignalHandlers();
        while (TakeInterruptSignal() || TakeHangupSignal()) {
        }
    }
    ~DoorSignals() {
        while (TakeInterruptSignal() || TakeHangupSignal()) {
        }
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    }

private:
    static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    std::array<struct sigaction, 4> saved_{};
};

// A signal whose handler ran after the last service point and before the wait began, or a line
// lost then, ends the wait at once, sleep and idle alike: nothing is left lying for a second.
TEST(RealClock, WakeThatCameJustBeforeTheWaitEndsItAtOnce) {
    DoorSignals signals;
    RealClock clock;
    struct Case {
        const char* what;
        void (*wake)();
        bool (*take)();
    };
    const Case cases[] = {
        {"SIGINT", [] { raise(SIGINT); }, TakeInterruptSignal},
        {"a lost line", NoteLineLost, TakeHangupSignal},
    };
    for (const Case& c : cases) {
        for (bool idle : {false, true}) {
            c.wake();   // the handler has run: the wait must not miss it
            const pc::LocalMicros deadline = clock.Now() + kFarAway;
            if (idle) {
                clock.IdleUntil(deadline);
            } else {
                clock.SleepUntil(deadline);
            }
            EXPECT_LT(clock.Now(), deadline) << c.what << (idle ? " idle" : " sleep");
            EXPECT_TRUE(c.take()) << c.what;   // the flag waits for the service point
        }
    }
    // Once taken, the wake is gone: the next wait runs to its time (a short one here).
    const pc::LocalMicros soon = clock.Now() + 20'000;
    clock.IdleUntil(soon);
    EXPECT_GE(clock.Now(), soon);
}

}  // namespace
}  // namespace host
