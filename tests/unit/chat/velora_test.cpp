// Start-up and greeting, run as whole local sessions in virtual time.
#include "chat/velora.h"
#include "chat/settings.h"

#include <gtest/gtest.h>

#include "chat/texts.h"
#include "chat_bench.h"

namespace {

using chattest::ChatSession;
using chattest::LogHeader;
using chattest::LogLines;
using sim::ScriptedRandom;
using sim::Seconds;

TEST(RunVelora, LogHeaderIntroductionAndGreeting) {
    ScriptedRandom random({}, 0.0);
    const auto result = sim::RunSession(ChatSession("1", {}, &random));
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = LogLines(result.log);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), LogHeader());
    // On the screen the introduction has two blanks after the comma.
    EXPECT_GE(sim::FindRow(result.screen, "Hi,  This is Velora... *<{:-)"), 0) << sim::ScreenText(result.screen);
}

TEST(RunVelora, EachGreetingCanBeDrawn) {
    for (int n = 1; n <= 10; ++n) {
        ScriptedRandom random({ScriptedRandom::For(n, 10)}, 0.0);
        const auto result = sim::RunSession(ChatSession("1", {}, &random));
        const auto lines = LogLines(result.log);
        ASSERT_GE(lines.size(), 5u) << n;
        EXPECT_EQ(lines[4], chat::GreetingText(n, "John")) << n;
    }
    EXPECT_EQ(chat::GreetingText(9, "John"), "Yooooohooooo...  are you there, John?");
    EXPECT_EQ(chat::GreetingText(10, "John"), "Couldn't live without me, could ya, John?  :-)");
}

TEST(RunVelora, EmptyNamesAreAccepted) {
    ScriptedRandom random({}, 0.0);
    auto options = ChatSession("1", {}, &random);
    sim::DropFile drop;
    drop.userName = "";
    sim::ConfigFile config;
    config.typingSpeed = "1";
    config.personaName = "";
    options.files = sim::StandardFiles(drop, config);
    const auto result = sim::RunSession(options);
    const auto lines = LogLines(result.log);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "12-22-2026 14:05:00 ");
    EXPECT_EQ(lines[3], "Hi, This is ... *<{:-)");
    EXPECT_EQ(lines[4], "What'cha need, ?");
}

TEST(RunVelora, TypingSpeedRoundsHalvesToEven) {
    const std::pair<const char*, int32_t> speeds[] = {{"2.5", 2}, {"3.5", 4}, {"-7", -7}, {"fast", 0}, {" 12", 12}};
    for (const auto& [text, speed] : speeds) {
        ScriptedRandom random({}, 0.0);
        auto options = ChatSession(text, {{Seconds(1), "bye\r"}}, &random);
        const auto result = sim::RunSession(options);
        EXPECT_EQ(result.exitCode, 0) << text;
        EXPECT_EQ(chat::settings.typingSpeed, speed) << text;
    }
}

TEST(RunVelora, CallerKeysAreCapitalsUntilTheGreetingIsOver) {
    // 0.5 draws greeting 6, typed at about 89 ms a character, with a key in the middle of it.
    ScriptedRandom random({}, 0.5);
    const auto result = sim::RunSession(ChatSession("3000", {{Seconds(1), "k"}, {Seconds(10), "kBye\r"}}, &random));
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const int greetingRow = sim::FindRow(result.screen, "Is there any");
    ASSERT_GE(greetingRow, 0) << sim::ScreenText(result.screen);
    EXPECT_NE(result.ScreenRow(greetingRow).find('K'), std::string::npos) << result.ScreenRow(greetingRow);
    const auto lines = LogLines(result.log);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[5], "kBye\r");
}

TEST(RunVelora, ConfigurationWithoutPersonaLinesStopsBeforeTheLog) {
    ScriptedRandom random({}, 0.0);
    auto options = ChatSession("0", {}, &random);
    sim::ConfigFile config;
    config.lineCount = 10;
    options.files = sim::StandardFiles(sim::DropFile{}, config);
    const auto result = sim::RunSession(options);
    EXPECT_EQ(result.exitCode, 0) << result.timeLimitReason;
    EXPECT_FALSE(result.HasFile("velora.log"));
}

TEST(RunVelora, RunTimeFailureInTheLogReturnsToTheBbs) {
    ScriptedRandom random({}, 0.0);
    auto options = ChatSession("0", {}, &random);
    options.files["velora.log/blocked"] = "a directory where the log should be";
    const auto result = sim::RunSession(options);
    EXPECT_EQ(result.exitCode, 0) << result.timeLimitReason;
    EXPECT_GE(sim::FindRow(result.screen, "Returning to Test Board."), 0) << sim::ScreenText(result.screen);
}

}  // namespace
