// Whole-program runs in virtual time whose wall clock jumps during the call: stepped two hours
// forward or back, or a zone's change of summer time. The door counts the time that passed, so
// each call goes exactly as the same call on a steady wall clock: the same time left, the same
// five-minute warning, the same Enter hold, byte for byte and to the microsecond.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <functional>
#include <optional>
#include <string>

#include "support/session.h"

namespace {

using sim::Minutes;
using sim::Seconds;

const std::string kWarning = "You Have Less Than 5 Minutes Left!";
const std::string kExpired = "Your Time Has Expired!";

size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// The wall clock jumps this far into the call: two seconds into the hold of the caller's Enter.
constexpr pc::LocalMicros kJumpAt = Minutes(20);
constexpr pc::LocalMicros kEnterAt = kJumpAt - Seconds(2);

// Sets the TZ environment variable for its lifetime.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;
private:
    std::optional<std::string> old_;
};

// America/New_York's rules, written out so that no zone file is needed.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

pc::LocalMicros LocalFromUtc(time_t utc) {
    tm local{};
    localtime_r(&utc, &local);
    return (int64_t(utc) + local.tm_gmtoff) * 1'000'000;
}

struct Case {
    const char* name;
    // The call's start in UTC seconds, and the wall clock's local time at each virtual time
    // (given the local start); null: a steady wall clock.
    time_t startUtc;
    std::function<pc::LocalMicros(pc::LocalMicros start, pc::LocalMicros now)> wallClock;
};

pc::LocalMicros StepAtTheJump(pc::LocalMicros start, pc::LocalMicros now, pc::LocalMicros by) {
    return now - start >= kJumpAt ? now + by : now;
}

// The zone's local time, the call's virtual time being UTC seconds counted from the start.
pc::LocalMicros InTheZone(time_t startUtc, pc::LocalMicros start, pc::LocalMicros now) {
    const pc::LocalMicros sinceStart = now - start;
    const time_t utc = startUtc + time_t(sinceStart / 1'000'000);
    return LocalFromUtc(utc) + sinceStart % 1'000'000;
}

// 2026-06-10 12:00 UTC; the summer-time changes of 2026 in New York: 03-08 07:00 UTC (02:00
// EST becomes 03:00 EDT) and 11-01 06:00 UTC (02:00 EDT becomes 01:00 EST).
constexpr time_t kJune = 1781092800;
constexpr time_t kSpringChange = 1772953200;
constexpr time_t kAutumnChange = 1793512800;
constexpr time_t kJumpSeconds = kJumpAt / 1'000'000;

const Case kCases[] = {
    {"stepped two hours forward", kJune,
     [](pc::LocalMicros start, pc::LocalMicros now) { return StepAtTheJump(start, now, Minutes(120)); }},
    {"stepped two hours back", kJune,
     [](pc::LocalMicros start, pc::LocalMicros now) { return StepAtTheJump(start, now, -Minutes(120)); }},
    {"summer time begins in New York", kSpringChange - kJumpSeconds,
     [](pc::LocalMicros start, pc::LocalMicros now) { return InTheZone(kSpringChange - kJumpSeconds, start, now); }},
    {"summer time ends in New York", kAutumnChange - kJumpSeconds,
     [](pc::LocalMicros start, pc::LocalMicros now) { return InTheZone(kAutumnChange - kJumpSeconds, start, now); }},
};

// A remote caller with 30 minutes who types one line, ended with one Enter, at kEnterAt and a
// letter 4 seconds later, within the six-second hold, where it is dropped; the persona is slow
// to nudge, so the time limit ends the call.
sim::SessionResult RunCall(const Case& c, bool wallClockJumps, sim::ScriptedRandom& random) {
    ZoneGuard zone(kNewYork);
    sim::DropFile drop;
    drop.port = "COM1:";
    drop.minutes = "30";
    sim::ConfigFile config;
    config.typingSpeed = "100000";
    sim::SessionOptions options;
    options.files = sim::StandardFiles(drop, config);
    options.withLine = true;
    options.random = &random;
    options.timeLimit = Minutes(60);
    options.start = LocalFromUtc(c.startUtc);
    if (wallClockJumps) {
        const pc::LocalMicros start = options.start;
        options.localTime = [&c, start](pc::LocalMicros now) { return c.wallClock(start, now); };
    }
    options.callerInput = {{kEnterAt, "i love you\r"}, {kEnterAt + Seconds(4), "z"}};
    return sim::RunSession(options);
}

TEST(WallClockStepsTest, ACallGoesAsOnASteadyClockWhateverTheWallClockDoes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            // The wall clock does jump, by two hours or by the zone's hour, at kJumpAt.
            ZoneGuard zone(kNewYork);
            const pc::LocalMicros start = LocalFromUtc(c.startUtc);
            const pc::LocalMicros jump = c.wallClock(start, start + kJumpAt) - (start + kJumpAt);
            EXPECT_GE(std::abs(jump), Minutes(60));
            EXPECT_EQ(c.wallClock(start, start + kJumpAt - Seconds(1)), start + kJumpAt - Seconds(1));
        }
        sim::ScriptedRandom steadyRandom{{sim::ScriptedRandom::For(8, 10)}, 0.5};
        const sim::SessionResult steady = RunCall(c, false, steadyRandom);
        sim::ScriptedRandom jumpingRandom{{sim::ScriptedRandom::For(8, 10)}, 0.5};
        const sim::SessionResult jumping = RunCall(c, true, jumpingRandom);
        ASSERT_FALSE(jumping.timeLimitReached) << jumping.timeLimitReason;
        EXPECT_EQ(jumping.exitCode, 0);

        // The steady call itself: the hold dropped the letter, the caller was warned once and
        // was returned when the 30 minutes were used (29.5 of them round to none).
        const std::string& received = steady.callerReceived;
        EXPECT_NE(received.find("i love you"), std::string::npos);
        EXPECT_EQ(received.find('z'), std::string::npos);
        EXPECT_EQ(Count(received, kWarning), 1u);
        EXPECT_EQ(Count(received, kExpired), 1u);
        EXPECT_GE(steady.elapsed, Minutes(29) + Seconds(30));
        EXPECT_LT(steady.elapsed, Minutes(29) + Seconds(32));

        // The jumping call is the same call.
        EXPECT_EQ(jumping.callerReceived, steady.callerReceived);
        EXPECT_EQ(jumping.elapsed, steady.elapsed);
        EXPECT_EQ(jumping.log, steady.log);
        EXPECT_EQ(sim::ScreenText(jumping.screen), sim::ScreenText(steady.screen));
        EXPECT_EQ(jumpingRandom.Seeds(), steadyRandom.Seeds());
    }
}

}  // namespace
