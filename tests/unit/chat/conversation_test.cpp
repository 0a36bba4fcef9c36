// The conversation loop, run as whole local sessions in virtual time: the Enter hold, input
// screening, the comma rule, silence, and the ways the chat ends.
#include "chat/conversation.h"

#include <gtest/gtest.h>

#include "chat/texts.h"
#include "chat_bench.h"

namespace {

using chattest::ChatSession;
using chattest::LogHeader;
using chattest::LogLines;
using chattest::Typed;
using sim::Millis;
using sim::ScriptedRandom;
using sim::Seconds;

// The log after its five header lines.
std::vector<std::string> Conversation(const sim::SessionResult& result) {
    std::vector<std::string> lines = LogLines(result.log);
    if (lines.size() < 5) return {};
    return {lines.begin() + 5, lines.end()};
}

sim::SessionResult Talk(const std::vector<Typed>& typed, const std::string& speed = "0") {
    ScriptedRandom random({}, 0.0);
    return sim::RunSession(ChatSession(speed, typed, &random));
}

TEST(ConversationLoop, EnterIsHeldAndKeysDuringTheHoldAreLost) {
    // The poll before the Enter reads 14:05:01, so the hold runs out at 14:05:07.
    const auto result = Talk({{Millis(1500), "hello\r"}, {Millis(6900), "x"}, {Seconds(8), "bye\r"}});
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = Conversation(result);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "hello\r");
    EXPECT_EQ(lines[2], "bye\r");   // neither "x" nor a lost "bye": the hold ended in between
    EXPECT_EQ(lines[3], "Bye");
}

TEST(ConversationLoop, HoldThatSpansMidnightEndsOnTime) {
    // The Enter comes at 23:59:58.5; seconds since midnight would never again reach 86404.
    ScriptedRandom random({}, 0.0);
    auto options = ChatSession("0", {{Millis(1500), "hello\r"}, {Seconds(10), "bye\r"}}, &random);
    options.start = sim::LocalTime(2026, 12, 22, 23, 59, 57);
    const auto result = sim::RunSession(options);
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = Conversation(result);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "hello\r");
    EXPECT_EQ(lines[2], "bye\r");
}

TEST(ConversationLoop, SecondEnterEndsTheHoldAtOnce) {
    const auto result = Talk({{Seconds(1), "hello\r\r"}, {Millis(1500), "x"}, {Seconds(2), "bye\r"}});
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = Conversation(result);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "hello\r");
    EXPECT_EQ(lines[2], "xbye\r");
}

TEST(ConversationLoop, BackspaceNeedsTwoCharactersOnTheRow) {
    const auto result = Talk({{Seconds(1), "cab\bt\r"}, {Seconds(10), "a\b\r"}, {Seconds(20), "bye\r"}});
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = Conversation(result);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "cat\r");
    EXPECT_EQ(lines[2], "a\b\r");   // on a new line the backspace is kept as a character
    EXPECT_EQ(lines[4], "bye\r");
}

// Today's terminal programs send DEL (127) for Backspace: from the caller it edits the line
// exactly as a backspace does, and the log cannot tell the two apart.
TEST(ConversationLoop, DelFromTheCallerIsABackspace) {
    auto call = [](const std::string& rubOut) {
        ScriptedRandom random({}, 0.0);
        sim::DropFile drop;
        drop.port = "COM1:";
        auto options = ChatSession("0", {}, &random);
        options.files = sim::StandardFiles(drop, sim::ConfigFile{.typingSpeed = "0"});
        options.withLine = true;
        options.callerInput = {{Seconds(1), "cab" + rubOut + "t\r"}, {Seconds(10), "a" + rubOut + "\r"},
                               {Seconds(20), "bye\r"}};
        return sim::RunSession(options);
    };
    const auto withBackspace = call("\b");
    const auto withDelete = call("\x7f");
    ASSERT_EQ(withDelete.exitCode, 0) << withDelete.timeLimitReason;
    const auto lines = Conversation(withDelete);
    ASSERT_GE(lines.size(), 5u) << withDelete.log;
    EXPECT_EQ(lines[0], "cat\r");
    EXPECT_EQ(lines[2], "a\b\r");
    EXPECT_EQ(withDelete.log, withBackspace.log);
    EXPECT_EQ(withDelete.callerReceived, withBackspace.callerReceived);
}

TEST(ConversationLoop, BlankTypedOnceTheRowHolds68CharactersBreaksTheRow) {
    const std::string row = std::string(67, 'a') + "bc";
    // After the wrap the row holds one character again, so the backspace is not honoured.
    const auto result = Talk({{Seconds(1), row + " d\b\r"}, {Seconds(10), "bye\r"}});
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = Conversation(result);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], row + " d\b\r");
    const int echoRow = sim::FindRow(result.screen, row);
    ASSERT_GE(echoRow, 0) << sim::ScreenText(result.screen);
    EXPECT_EQ(result.ScreenRow(echoRow), row);
    EXPECT_EQ(result.ScreenRow(echoRow + 1), "d");
}

TEST(ConversationLoop, WeirdCodesDrawARemarkAndDropTheLine) {
    const uint16_t weird[] = {sim::keys::Char(1), sim::keys::Escape, sim::keys::Char(char(127)),
                              sim::keys::Char(char(200)), sim::keys::Home, sim::keys::CtrlF10};
    for (uint16_t key : weird) {
        ScriptedRandom random({}, 0.0);
        auto options = ChatSession("0", {{Seconds(1), "abc"}, {Seconds(2), "def\r"}, {Seconds(10), "bye\r"}}, &random);
        options.keys.push_back({Millis(1500), key});
        const auto result = sim::RunSession(options);
        ASSERT_EQ(result.exitCode, 0) << key << " " << result.timeLimitReason;
        const auto lines = Conversation(result);
        ASSERT_GE(lines.size(), 3u) << key;
        EXPECT_EQ(lines[0], "def\r") << key;
        EXPECT_EQ(lines[2], "bye\r") << key;
        EXPECT_GE(sim::FindRow(result.screen, chat::kWeirdRemarks[0]), 0) << key << "\n" << sim::ScreenText(result.screen);
        EXPECT_EQ(result.log.find("weird"), std::string::npos) << key;   // remarks are not logged
    }
}

TEST(ConversationLoop, BlankLineDrawsARemarkAfterFourSeconds) {
    // The hold ends at 14:05:07 and the pause at 14:05:11; the key at 10.5 s is still waiting
    // then and is only echoed while the remark is typed.
    const auto result = Talk({{Millis(1500), "\r"}, {Millis(10500), "x"}, {Seconds(12), "bye\r"}});
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = Conversation(result);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], chat::kBlankLineRemarks[0]);
    EXPECT_EQ(lines[1], "bye\r");
}

TEST(ConversationLoop, SilenceAtSpeedOneGivesUpAfterThreeEmptyPolls) {
    const auto result = Talk({}, "1");
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const std::vector<std::string> expected = {chat::kNudges[0], chat::kNudges[0], chat::kGiveUpLogged,
                                               chat::kFarewells[0], chat::kClosingText, ""};
    EXPECT_EQ(Conversation(result), expected);
    EXPECT_GE(sim::FindRow(result.screen, "You must be dead..."), 0);
    EXPECT_EQ(sim::FindRow(result.screen, "You must be dead...."), -1);
}

TEST(ConversationLoop, SilenceAtSpeedZeroNeverNudges) {
    const auto result = Talk({}, "0");
    EXPECT_TRUE(result.timeLimitReached);
    EXPECT_EQ(LogLines(result.log), LogHeader());
}

TEST(ConversationLoop, TypingResetsTheSilenceCount) {
    // 100 empty polls are about a second; a key every half second keeps the persona quiet.
    std::vector<Typed> typed;
    for (int i = 1; i <= 8; ++i) typed.push_back({Millis(500) * i, "a"});
    typed.push_back({Millis(4100), "bye\r"});
    const auto result = Talk(typed, "100");
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const auto lines = Conversation(result);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "aaaaaaaabye\r");
}

struct LineCase {
    const char* typed;
    const char* logged;   // the caller's line as the answer turn logs it
};

const LineCase kLines[] = {
    {"well, i am fine\r", " i am fine\r"},   // p 5 below t 6: the text after the comma
    {"i am fine, thanks\r", "i am fine"},    // p 10, t 7: the text before it, without the Enter
    {"hi, there\r", " there\r"},             // p 3, t 4
    {",\r", ""},                             // only a comma: answered as an empty line
    {"   \r", "   \r"},                      // blanks are not a blank line
    {"HeLLo Maybe\r", "hello maybe\r"},      // lower-cased; "maybe" holds no BYE
};

TEST(ConversationLoop, LowerCasingAndTheCommaRule) {
    for (const LineCase& c : kLines) {
        const auto result = Talk({{Seconds(1), c.typed}, {Seconds(10), "bye\r"}});
        ASSERT_EQ(result.exitCode, 0) << c.typed << " " << result.timeLimitReason;
        const auto lines = Conversation(result);
        ASSERT_GE(lines.size(), 3u) << c.typed;
        EXPECT_EQ(lines[0], c.logged) << c.typed;
        EXPECT_EQ(lines[2], "bye\r") << c.typed;
    }
}

TEST(ConversationLoop, ByeAnywhereInTheLineEndsTheChat) {
    for (const char* typed : {"Goodbye\r", "bye-bye\r", "BYE\r", "ok, Bye now\r"}) {
        const auto result = Talk({{Seconds(1), typed}});
        ASSERT_EQ(result.exitCode, 0) << typed << " " << result.timeLimitReason;
        const auto lines = Conversation(result);
        ASSERT_GE(lines.size(), 2u) << typed;
        EXPECT_EQ(lines[0], typed);   // as typed: case kept, no comma rule
        EXPECT_EQ(lines[1], "Bye");
    }
}

TEST(ConversationLoop, MissingPersonaFileReturnsToTheBbs) {
    ScriptedRandom random({}, 0.0);
    auto options = ChatSession("0", {{Seconds(1), "hello\r"}}, &random);
    options.files.erase("preposit.dat");
    const auto result = sim::RunSession(options);
    ASSERT_EQ(result.exitCode, 0) << result.timeLimitReason;
    const std::vector<std::string> expected = {"hello\r"};
    EXPECT_EQ(Conversation(result), expected);
    EXPECT_GE(sim::FindRow(result.screen, "Returning to Test Board."), 0) << sim::ScreenText(result.screen);
}

}  // namespace

namespace {

// A call on a line: what the caller's terminal sends, and what comes back.
sim::SessionResult CallerSends(const std::vector<std::pair<pc::LocalMicros, std::string>>& input,
                               const std::string& speed, double draw) {
    ScriptedRandom random({}, draw);
    sim::DropFile drop;
    drop.port = "COM1:";
    sim::ConfigFile config;
    config.typingSpeed = speed;
    sim::SessionOptions options;
    options.files = sim::StandardFiles(drop, config);
    options.withLine = true;
    options.random = &random;
    options.timeLimit = Seconds(120);
    options.callerInput = input;
    return sim::RunSession(options);
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

bool HasAnyOf(const std::string& text, const std::string& bytes) { return text.find_first_of(bytes) != std::string::npos; }

// A letter from a terminal set to UTF-8 is one strange character: one remark, and none of its
// bytes is shown, in the conversation or while the persona types; a byte that is no such
// letter is screened and shown as ever.
TEST(ConversationLoop, CallersUtf8LetterIsOneStrangeCharacter) {
    struct Case {
        const char* name;
        std::string letter;
        size_t remarks;
    };
    const Case cases[] = {
        {"e acute", "\xC3\xA9", 1},
        {"euro sign", "\xE2\x82\xAC", 1},
        {"face", "\xF0\x9F\x98\x80", 1},
        {"lone byte 200", "\xC8", 1},
    };
    for (const Case& c : cases) {
        const auto result = CallerSends({{Seconds(3), "caf" + c.letter}, {Seconds(8), "bye\r"}}, "0", 0.0);
        ASSERT_EQ(result.exitCode, 0) << c.name << " " << result.timeLimitReason;
        EXPECT_EQ(Count(result.callerReceived, chat::kWeirdRemarks[0]), c.remarks) << c.name;
        EXPECT_FALSE(HasAnyOf(result.callerReceived, c.letter)) << c.name << ": a byte of it came back";
    }
}

TEST(ConversationLoop, CallersUtf8LetterWhileThePersonaTypesShowsNothing) {
    // At typing speed 3000 and middle draws the answer to "hello" takes seconds to type; the
    // letters come while it is typed, each followed by a z.
    const auto typed = [](const std::string& letter) {
        return CallerSends({{Seconds(8), "hello\r\r"}, {Seconds(9), letter + "z"}, {Seconds(25), "bye\r"}}, "3000", 0.5);
    };
    const auto utf8 = typed("\xE2\x82\xAC");
    ASSERT_EQ(utf8.exitCode, 0) << utf8.timeLimitReason;
    EXPECT_FALSE(HasAnyOf(utf8.callerReceived, "\xE2\x82\xAC"));
    EXPECT_EQ(Count(utf8.callerReceived, "\x1b[0;1;37m\x1b[0;1;32m"), 1u) << "the letter leaves only the colour change";
    EXPECT_EQ(Count(utf8.callerReceived, "\x1b[0;1;37mz\x1b[0;1;32m"), 1u);
    const auto lone = typed("\xC8");
    ASSERT_EQ(lone.exitCode, 0) << lone.timeLimitReason;
    EXPECT_EQ(Count(lone.callerReceived, "\x1b[0;1;37m\xC8\x1b[0;1;32m"), 1u) << "byte 200 is shown as ever";
}

}  // namespace

namespace {

// Bytes that carry no key (here NULs, as a telnet filter's commands or dropped bytes would
// be) wake the door every 5 ms: the nudges and the give-up still come after the same quiet
// time as on a silent line, 3 seconds a period at typing speed 300.
TEST(ConversationLoop, SilenceIsCountedByTheClockWhateverWakesTheDoor) {
    const auto quiet = CallerSends({}, "300", 0.0);
    std::vector<std::pair<pc::LocalMicros, std::string>> storm;
    for (pc::LocalMicros at = Seconds(1); at < Seconds(30); at += Millis(5)) storm.push_back({at, std::string(1, '\0')});
    const auto woken = CallerSends(storm, "300", 0.0);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.timeLimitReason;
    ASSERT_EQ(woken.exitCode, 0) << woken.timeLimitReason;
    EXPECT_EQ(Conversation(woken), Conversation(quiet));
    EXPECT_GE(quiet.elapsed, Seconds(9));
    EXPECT_NEAR(double(woken.elapsed), double(quiet.elapsed), double(Millis(30)));
}

}  // namespace
