// The farewell and the chat log of whole calls.
#include "chat/farewell.h"

#include <gtest/gtest.h>

#include "chat/texts.h"
#include "chat_bench.h"

namespace {

using chattest::ChatSession;
using chattest::LogLines;
using sim::ScriptedRandom;
using sim::Seconds;

const std::string kWholeCall =
    "\r\n"
    "\r\n"
    "12-22-2026 14:05:00 JOHN SMITH\r\n"
    "Hi, This is Velora... *<{:-)\r\n"
    "What'cha need, John?\r\n"
    "i am sad.\r\r\n"
    "You are sad?  Tell me more.\r\n"
    "i am fine\r\n"
    "You are fine.  Tell me more.\r\n"
    "Bye now\r\r\n"
    "Bye\r\n"
    "It's been a good chat!  See ya later!\r\n"
    "Sysop has exited chat.\r\n"
    "\r\n";

chattest::Typed kCall[] = {{Seconds(1), "i am sad.\r"}, {Seconds(10), "i am fine, thanks\r"}, {Seconds(20), "Bye now\r"}};

TEST(Farewell, LogOfAWholeCall) {
    ScriptedRandom random({}, 0.0);
    const auto result = sim::RunSession(ChatSession("0", {std::begin(kCall), std::end(kCall)}, &random));
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    EXPECT_EQ(result.log, kWholeCall);
    EXPECT_GE(sim::FindRow(result.screen, "Sysop has exited chat."), 0);
    EXPECT_GE(sim::FindRow(result.screen, "Returning to Test Board."), 0);
}

TEST(Farewell, TwoCallsAreSeparatedByThreeEmptyLines) {
    ScriptedRandom random({}, 0.0);
    auto options = ChatSession("0", {std::begin(kCall), std::end(kCall)}, &random);
    options.files["velora.log"] = kWholeCall;
    const auto result = sim::RunSession(options);
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    EXPECT_EQ(result.log, kWholeCall + kWholeCall);
    EXPECT_NE(result.log.find("Sysop has exited chat.\r\n\r\n\r\n\r\n12-22-2026"), std::string::npos);
}

TEST(Farewell, EachFarewellCanBeDrawn) {
    // Greeting 1 takes a draw and one per character; "bye" draws nothing before the farewell.
    const size_t drawsBefore = 1 + chat::GreetingText(1, "John").size();
    for (int n = 1; n <= 6; ++n) {
        std::vector<double> draws(drawsBefore, 0.0);
        draws.push_back(ScriptedRandom::For(n, 6));
        ScriptedRandom random(draws, 0.0);
        const auto result = sim::RunSession(ChatSession("0", {{Seconds(1), "bye\r"}}, &random));
        ASSERT_EQ(result.exitCode, 0) << n << " " << result.timeLimitReason;
        const auto lines = LogLines(result.log);
        ASSERT_EQ(lines.size(), 10u) << n;
        EXPECT_EQ(lines[7], chat::kFarewells[size_t(n - 1)]) << n;
        EXPECT_GE(sim::FindRow(result.screen, chat::kFarewells[size_t(n - 1)]), 0) << n;
    }
}

TEST(Farewell, CallerKeysDuringTheFarewellAreEchoedAndIgnored) {
    // 0.5 draws farewell 4, typed with pauses; a key arrives meanwhile.
    ScriptedRandom random({}, 0.5);
    auto options = ChatSession("3000", {{Seconds(10), "bye\r"}}, &random);
    const auto probe = sim::RunSession(options);
    ASSERT_EQ(probe.exitCode, 0);
    // The hold ends at 14:05:16 and the farewell is typed right after, at about 89 ms a character.
    options.keys.push_back({Seconds(16) + sim::Millis(500), sim::keys::Char('z')});
    const auto result = sim::RunSession(options);
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    EXPECT_EQ(result.log, probe.log);
    const int row = sim::FindRow(result.screen, "Ho");
    ASSERT_GE(row, 0) << sim::ScreenText(result.screen);
    EXPECT_NE(result.ScreenRow(row).find('z'), std::string::npos) << result.ScreenRow(row);
}

}  // namespace
