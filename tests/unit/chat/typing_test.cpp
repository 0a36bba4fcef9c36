// The persona's typing: pauses, key echo, the wrap near column 68, typos and corrections.
#include "chat/typing.h"
#include "chat/settings.h"

#include <gtest/gtest.h>

#include "chat/texts.h"
#include "chat_bench.h"
#include "door/doorio.h"

namespace {

using chat::TypingStyle;
using chattest::ChatBench;
using sim::ScriptedRandom;

constexpr uint8_t kGreen = 0x0A;   // bright green on black
constexpr uint8_t kWhite = 0x0F;   // bright white on black

struct PauseCase {
    const char* name;
    TypingStyle style;
    int32_t speed;
    std::vector<double> draws;
    double fallback;
    int64_t steps;   // delay steps for the text "Hi"
};

const PauseCase kPauses[] = {
    {"greeting at speed 0 has no pause", TypingStyle::Greeting, 0, {}, 0.99, 0},
    {"greeting at speed 16 (bound 9) has no pause", TypingStyle::Greeting, 16, {}, 0.99, 0},
    {"greeting at speed 19 (bound 11) pauses one step on a draw of 10", TypingStyle::Greeting, 19, {}, 0.99, 2},
    {"greeting at speed 19 below a draw of 10", TypingStyle::Greeting, 19, {}, 0.5, 0},
    {"farewell counts from 10 up to the draw", TypingStyle::Farewell, 1000, {0.5, 0.01}, 0.0, 291},
    {"plain at speed 0 counts one step a character", TypingStyle::Plain, 0, {}, 0.99, 2},
    {"plain takes the draw plus one", TypingStyle::Plain, 1000, {0.5, 0.0}, 0.0, 402},
    {"remark takes the draw plus one", TypingStyle::Remark, 1000, {0.5, 0.0}, 0.0, 402},
    {"answer: pause, then the typo draw", TypingStyle::Answer, 1000, {0.5, 0.0, 0.0, 0.0}, 0.0, 402},
    {"answer at speed 0 still one step a character", TypingStyle::Answer, 0, {}, 0.5, 2},
    {"negative speed: no pause at all", TypingStyle::Plain, -7, {}, 0.5, 0},
};

TEST(TypeText, PausesPerStyle) {
    for (const PauseCase& c : kPauses) {
        ChatBench bench;
        bench.random = ScriptedRandom(c.draws, c.fallback);
        chat::settings.typingSpeed = c.speed;
        chat::TypeText("Hi", c.style);
        EXPECT_EQ(bench.StepsSoFar(), c.steps) << c.name;
        EXPECT_EQ(bench.Row(0), "Hi") << c.name;
    }
}

// A text that follows the last one within a few milliseconds still makes its first pauses:
// the pace deadline starts afresh with each text instead of carrying over.
TEST(TypeText, EachTextStartsItsPaceAfresh) {
    ChatBench bench;
    chat::settings.typingSpeed = 1000;   // answer bound 800: a draw of 0.5 pauses 401 steps
    bench.random = ScriptedRandom({}, 0.5);
    chat::TypeText("Hi", TypingStyle::Plain);
    ASSERT_EQ(bench.StepsSoFar(), 802);
    bench.Advance(sim::Millis(20));   // less than the first pause, and within the catch-up limit
    const int64_t before = bench.StepsSoFar();
    chat::TypeText("Hi", TypingStyle::Plain);
    EXPECT_EQ(bench.StepsSoFar() - before, 802);
}

TEST(TypeText, DerivedBoundsRoundTowardMinusInfinity) {
    EXPECT_EQ(chat::GreetingBound(16), 9);
    EXPECT_EQ(chat::GreetingBound(19), 11);
    EXPECT_EQ(chat::AnswerBound(3000), 2400);
    EXPECT_EQ(chat::GreetingBound(-7), -5);
    EXPECT_EQ(chat::AnswerBound(-7), -6);
    EXPECT_EQ(chat::AnswerBound(INT32_MAX), 1717986917);
}

struct EchoCase {
    TypingStyle style;
    const char* shown;   // the persona's "Hi" with the caller's key k in it
};

const EchoCase kEchoes[] = {
    {TypingStyle::Greeting, "kHi"},
    {TypingStyle::Farewell, "Hki"},
    {TypingStyle::Plain, "kHi"},
    {TypingStyle::Remark, "kHi"},
    {TypingStyle::Answer, "kHi"},
};

TEST(TypeText, CallerKeyIsShownOnceInWhiteBetweenGreenCharacters) {
    for (const EchoCase& c : kEchoes) {
        ChatBench bench;
        bench.KeyAt(0, sim::keys::Char('k'));
        door::WriteAnsi(chat::kPersonaColour);
        chat::TypeText("Hi", c.style);
        const std::string shown = bench.Row(0);
        ASSERT_EQ(shown, c.shown) << int(c.style);
        for (size_t column = 0; column < shown.size(); ++column) {
            EXPECT_EQ(sim::AttributeAt(bench.Screen(), 0, int(column)), shown[column] == 'k' ? kWhite : kGreen)
                << int(c.style) << " column " << column;
        }
    }
}

// A control code typed while the persona types would move the cursor there: the persona's
// text stays whole on its row, and only the two colour changes mark the key.
TEST(TypeText, ControlKeysAreNotShownBetweenThePersonasCharacters) {
    const uint16_t controls[] = {sim::keys::Enter, sim::keys::Backspace, sim::keys::Escape, sim::keys::Char('\t'),
                                 sim::keys::Char('\n'), sim::keys::Char(1), sim::keys::Char(char(127))};
    for (const EchoCase& c : kEchoes) {
        for (uint16_t key : controls) {
            ChatBench bench;
            bench.KeyAt(0, key);
            door::WriteAnsi(chat::kPersonaColour);
            chat::TypeText("Hi", c.style);
            EXPECT_EQ(bench.Row(0), "Hi") << int(c.style) << " key " << key;
            EXPECT_EQ(bench.Row(1), "") << int(c.style) << " key " << key;
            EXPECT_EQ(sim::AttributeAt(bench.Screen(), 0, 1), kGreen) << int(c.style) << " key " << key;
        }
    }
}

TEST(TypeText, OperatorStatusKeyShowsNothing) {
    ChatBench bench;
    bench.KeyAt(0, sim::keys::Home);
    door::WriteAnsi(chat::kPersonaColour);
    chat::TypeText("Hi", TypingStyle::Answer);
    EXPECT_EQ(bench.Row(0), "Hi");
    EXPECT_EQ(sim::AttributeAt(bench.Screen(), 0, 1), kGreen);
}

struct WrapCase {
    const char* name;
    TypingStyle style;
    std::string text;
    std::string row0;
    std::string row1;
};

const WrapCase kWraps[] = {
    {"the word over position 68 stays whole; its following blank breaks", TypingStyle::Remark,
     std::string(66, 'a') + " bcdef tail", std::string(66, 'a') + " bcdef", "tail"},
    {"a blank at position 68 breaks at once", TypingStyle::Answer, std::string(67, 'a') + " b",
     std::string(67, 'a'), "b"},
    {"a text without blanks is never broken", TypingStyle::Answer, std::string(100, 'a'), std::string(80, 'a'),
     std::string(20, 'a')},
    {"the plain style does not wrap", TypingStyle::Plain, std::string(67, 'a') + " b",
     std::string(67, 'a') + " b", ""},
};

TEST(TypeText, WrapNearColumn68) {
    for (const WrapCase& c : kWraps) {
        ChatBench bench;
        chat::TypeText(c.text, c.style);
        EXPECT_EQ(bench.Row(0), c.row0) << c.name;
        EXPECT_EQ(bench.Row(1), c.row1) << c.name;
    }
}

TEST(TypeText, WrapColumnStartsAfreshWithEveryText) {
    ChatBench bench;
    chat::TypeText(std::string(40, 'a'), TypingStyle::Answer);
    chat::TypeText(" " + std::string(30, 'b') + " c", TypingStyle::Answer);
    EXPECT_EQ(bench.Row(0), std::string(40, 'a') + " " + std::string(30, 'b') + " c");
}

TEST(TypeText, TypoIsRubbedOutAfterTheCorrectionPause) {
    ChatBench bench;
    chat::settings.typingSpeed = 100;
    // pause 1, typo (x = 20), letter x, corrected (y = 1), correction pause 51, then the right letter
    bench.random = ScriptedRandom({0.0, 0.95, ScriptedRandom::For(24, 26), 0.0, 0.5, 0.0, 0.0}, 0.0);
    chat::TypeText("a", TypingStyle::Answer);
    EXPECT_EQ(bench.Row(0), "a");
    EXPECT_EQ(bench.Screen().cursorColumn, 1);
    EXPECT_EQ(bench.StepsSoFar(), 1 + 51 + 1);
}

// What --check holds the typing speed to: at the highest draws no pause is longer than the
// one before a typo is rubbed out, typing speed steps.
TEST(TypeText, LongestPauseIsTheOneBeforeATypoIsRubbedOut) {
    constexpr double kHighest = 1.0 - 1e-9;
    for (const int32_t speed : {100, 3000, 50000}) {
        {
            ChatBench bench;
            chat::settings.typingSpeed = speed;
            // pause 1, typo (x = 20), letter x, corrected (y = 1), the longest correction pause,
            // then pause 1 and the right letter
            bench.random = ScriptedRandom({0.0, 0.95, ScriptedRandom::For(24, 26), 0.0, kHighest, 0.0, 0.0}, 0.0);
            chat::TypeText("a", TypingStyle::Answer);
            EXPECT_EQ(bench.StepsSoFar(), 1 + chat::LongestPauseSteps(speed) + 1) << speed;
            EXPECT_EQ(chat::LongestPauseSteps(speed), speed);
        }
        for (const TypingStyle style : {TypingStyle::Greeting, TypingStyle::Farewell, TypingStyle::Plain}) {
            ChatBench bench;
            chat::settings.typingSpeed = speed;
            bench.random = ScriptedRandom({}, kHighest);
            chat::TypeText("a", style);
            EXPECT_LE(bench.StepsSoFar(), chat::LongestPauseSteps(speed)) << speed << " style " << int(style);
        }
    }
}

TEST(TypeText, UncorrectedTypoStaysBeforeTheRightLetter) {
    ChatBench bench;
    chat::settings.typingSpeed = 100;
    // typo x = 19, letter x, left standing (y = 58): no correction pause
    bench.random = ScriptedRandom({0.0, 0.9, ScriptedRandom::For(24, 26), ScriptedRandom::For(58, 60), 0.0, 0.0}, 0.0);
    chat::TypeText("a", TypingStyle::Answer);
    EXPECT_EQ(bench.Row(0), "xa");
    EXPECT_EQ(bench.StepsSoFar(), 2);
}

TEST(TypeText, EveryTypoAttemptCountsTowardsTheWrap) {
    ChatBench bench;
    // A corrected typo on the first character: the blank at position 67 is counted 68th.
    bench.random = ScriptedRandom({0.0, 0.95, 0.0, 0.0, 0.0, 0.0, 0.0}, 0.0);
    chat::TypeText(std::string(66, 'a') + " bcd efg", TypingStyle::Answer);
    EXPECT_EQ(bench.Row(0), std::string(66, 'a'));
    EXPECT_EQ(bench.Row(1), "bcd efg");
}

TEST(TypeText, EmptyTextTypesNothing) {
    ChatBench bench;
    chat::settings.typingSpeed = 1000;
    chat::TypeText("", TypingStyle::Answer);
    EXPECT_EQ(bench.StepsSoFar(), 0);
    EXPECT_EQ(bench.random.Draws(), 0);
}

}  // namespace
