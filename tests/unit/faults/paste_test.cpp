// A caller pastes 64 kB at once, as today's terminal programs send a clipboard: on a line at
// 2400 bit/s the bytes take over four minutes to arrive, and the door takes every one of them,
// in the conversation and in the operator's chat. Run in virtual time.
#include <gtest/gtest.h>

#include <string>

#include "support/session.h"
#include "support/shown_text.h"

namespace {

using sim::Seconds;
namespace keys = sim::keys;

const std::string kWhite = "\x1b[0;1;37m";   // the caller's colour
const std::string kGreen = "\x1b[0;1;32m";   // the operator's, in the chat

// Words and blanks, no line end: 64 kB of one line.
std::string Paste() {
    std::string paste;
    for (int i = 0; paste.size() < 65536; ++i) paste += "word" + std::to_string(i) + " ";
    return paste;
}

std::string WithoutBlanksAndLineEnds(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\r' && c != '\n') kept.push_back(c);
    }
    return kept;
}

// What the caller's screen shows of the chat: its colour changes left out, the rest as one line
// of typed text.
std::string Shown(std::string bytes) {
    for (const std::string& colour : {kWhite, kGreen}) {
        for (size_t at; (at = bytes.find(colour)) != std::string::npos;) bytes.erase(at, colour.size());
    }
    return sim::ShownOnOneLine(bytes);
}

sim::SessionOptions RemoteCall(sim::ScriptedRandom& random) {
    sim::DropFile drop;
    drop.port = "COM1:";
    sim::ConfigFile config;
    config.typingSpeed = "0";   // the greeting comes at once, and silence never ends the call
    sim::SessionOptions options;
    options.files = sim::StandardFiles(drop, config);
    options.withLine = true;
    options.random = &random;
    options.timeLimit = Seconds(1200);
    return options;
}

TEST(Paste, SixtyFourKilobytesInTheConversationAreEchoedAndLoggedWhole) {
    const std::string paste = Paste();
    sim::ScriptedRandom random({}, 0.0);
    sim::SessionOptions options = RemoteCall(random);
    options.callerInput = {{Seconds(2), paste}, {Seconds(600), "\r\r"}, {Seconds(700), "bye\r"}};
    const sim::SessionResult result = sim::RunSession(options);
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;

    const size_t echo = result.callerReceived.find("\r\n\r\n" + kWhite);
    ASSERT_NE(echo, std::string::npos);
    const std::string echoed = result.callerReceived.substr(echo + 4 + kWhite.size(), paste.size() + paste.size() / 30);
    // The input wrap shows a line break in place of a blank now and then; every other byte
    // comes back as it was sent.
    EXPECT_TRUE(WithoutBlanksAndLineEnds(echoed).rfind(WithoutBlanksAndLineEnds(paste), 0) == 0);
    EXPECT_NE(result.log.find("\r\n" + paste + "\r\r\n"), std::string::npos) << "the line was not logged whole";
}

TEST(Paste, SixtyFourKilobytesInTheOperatorChatAreEchoedWhole) {
    const std::string paste = Paste();
    sim::ScriptedRandom random({}, 0.0);
    sim::SessionOptions options = RemoteCall(random);
    options.keys = {{Seconds(2), keys::F10}, {Seconds(600), keys::Escape}};
    options.callerInput = {{Seconds(3), paste}, {Seconds(700), "bye\r"}};
    const sim::SessionResult result = sim::RunSession(options);
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;

    const std::string greeting = "Hi, This is Jane Doe\r\n\r\n\a";   // and the bell
    const size_t start = result.callerReceived.find(greeting);
    ASSERT_NE(start, std::string::npos);
    const size_t end = result.callerReceived.find("\x1b[0;1;33m", start);
    ASSERT_NE(end, std::string::npos);
    const std::string shown = Shown(result.callerReceived.substr(start + greeting.size(), end - start - greeting.size()));
    EXPECT_TRUE(WithoutBlanksAndLineEnds(shown) == WithoutBlanksAndLineEnds(paste));
    EXPECT_EQ(shown.size(), paste.size()) << shown.substr(0, 300);
}

}  // namespace
