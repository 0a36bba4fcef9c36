// A caller who hangs up at any moment of a call: the call ends through the lost carrier (or
// through the return to the BBS when that is already under way), never runs on, and leaves the
// log exactly as far as it had got, every line whole.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/session.h"

namespace {

using sim::Millis;
using sim::Seconds;
namespace keys = sim::keys;

const std::string kLostCarrier = "Lost Carrier!";
const std::string kReturning = "Returning to Test Board.";

// One whole call on COM1 that passes through every kind of wait the door has: the typed
// greeting, a line typed key by key and its Enter hold, a typed answer, a blank line (its hold,
// the four-second pause and the typed remark), the operator's chat with the caller's bytes in
// it, and "bye" with its farewell and the return to the BBS (about half a minute in all).
sim::SessionOptions Call(sim::ScriptedRandom& random) {
    sim::DropFile drop;
    drop.port = "COM1:";
    sim::SessionOptions options;
    options.files = sim::StandardFiles(drop);   // typing speed 3000: no nudge within 30 s
    options.withLine = true;
    options.random = &random;
    options.timeLimit = Seconds(300);
    const std::string line = "i love you";
    for (size_t i = 0; i < line.size(); ++i) {
        options.callerInput.push_back({Seconds(2) + Millis(150) * int64_t(i), line.substr(i, 1)});
    }
    options.callerInput.push_back({Millis(3600), "\r"});
    // A second Enter ends the blank line's hold at once; the pause and the remark follow.
    options.callerInput.push_back({Seconds(13), "\r\r"});
    // The caller has typed "bye" when the operator breaks in; the chat's Enter ends that line,
    // and the caller's own Enter ends its hold.
    options.callerInput.push_back({Seconds(23), "bye"});
    options.keys.push_back({Seconds(24), keys::F10});
    options.callerInput.push_back({Seconds(25), "hello there"});
    options.callerInput.push_back({Seconds(26), " sysop"});
    options.keys.push_back({Seconds(28), keys::Escape});
    options.callerInput.push_back({Seconds(29), "\r"});
    return options;
}

sim::SessionResult RunCall(const pc::LocalMicros* hangupAt) {
    sim::ScriptedRandom random({sim::ScriptedRandom::For(8, 10)}, 0.5);
    sim::SessionOptions options = Call(random);
    if (hangupAt != nullptr) options.hangupAt = *hangupAt;
    return sim::RunSession(options);
}

// The log's lines, each with its CR LF; false when the log does not end with one (a torn line).
bool WholeLines(const std::string& log, std::vector<std::string>& lines) {
    size_t from = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", from)) {
        lines.push_back(log.substr(from, at + 2 - from));
        from = at + 2;
    }
    return from == log.size();
}

bool OnScreen(const sim::SessionResult& result, const std::string& text) {
    return sim::FindRow(result.screen, text) >= 0;
}

// Hang-up times over the whole call, with more of them in its short stretches (the greeting
// and the return to the BBS at the end); seeded, so that a failure repeats.
std::vector<pc::LocalMicros> HangupTimes(pc::LocalMicros callLength) {
    std::mt19937 generator(20261222);
    std::uniform_int_distribution<pc::LocalMicros> jitter(0, Millis(200));
    std::vector<pc::LocalMicros> times;
    for (int i = 0; i < 84; ++i) times.push_back(callLength * i / 84 + jitter(generator));
    for (int i = 0; i < 8; ++i) times.push_back(Millis(100) + Millis(180) * i + jitter(generator) / 4);
    for (int i = 1; i <= 8; ++i) times.push_back(callLength - Millis(110) * i + jitter(generator) / 4);
    return times;
}

TEST(HangUpAnywhere, EveryMomentEndsThroughTheCarrierAndKeepsTheLogWhole) {
    const sim::SessionResult whole = RunCall(nullptr);
    ASSERT_EQ(whole.exitCode, 0) << whole.timeLimitReason;
    std::vector<std::string> wholeLines;
    ASSERT_TRUE(WholeLines(whole.log, wholeLines)) << whole.log;
    // The script reached every stretch: the answer, the remark, the chat and the farewell.
    ASSERT_NE(whole.log.find("Love is a big word.\r\n"), std::string::npos) << whole.log;
    ASSERT_NE(whole.log.find("bye\r\r\nBye\r\n"), std::string::npos) << whole.log;
    ASSERT_NE(whole.callerReceived.find("Hi, This is Jane Doe"), std::string::npos);
    ASSERT_TRUE(OnScreen(whole, kReturning));
    // The farewell's pause and the return's pause each end on a whole second: the return to
    // the BBS takes the call's last second.
    const pc::LocalMicros leaveStarts = whole.elapsed - Seconds(1);

    for (const pc::LocalMicros at : HangupTimes(whole.elapsed)) {
        SCOPED_TRACE("hang-up at " + std::to_string(at) + " us");
        const sim::SessionResult cut = RunCall(&at);
        ASSERT_FALSE(cut.timeLimitReached) << cut.timeLimitReason;
        EXPECT_EQ(cut.exitCode, 0);
        const bool lost = OnScreen(cut, kLostCarrier);
        const bool left = OnScreen(cut, kReturning);
        EXPECT_NE(lost, left) << sim::ScreenText(cut.screen);
        if (at < leaveStarts - Millis(10)) {
            EXPECT_TRUE(lost) << sim::ScreenText(cut.screen);
        }
        if (at > leaveStarts + Millis(10)) {
            EXPECT_TRUE(left) << sim::ScreenText(cut.screen);
        }
        if (lost) {
            // Noticed at the next send or receive; the longest stretch without one in this call
            // is an Enter hold (up to 6 s).
            EXPECT_LE(cut.elapsed, at + Seconds(7));
        }

        std::vector<std::string> lines;
        EXPECT_TRUE(WholeLines(cut.log, lines)) << cut.log;
        ASSERT_LE(lines.size(), wholeLines.size()) << cut.log;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], wholeLines[i]) << "line " << i;
        // What the caller got before the line went dead is what the whole call sent up to then.
        EXPECT_EQ(whole.callerReceived.compare(0, cut.callerReceived.size(), cut.callerReceived), 0);
        if (HasFailure()) break;   // one run's story is enough
    }
}

}  // namespace
