// The persona's typing: a text put on both screens one character at a time, with pauses and typos.
#include "chat/typing.h"

#include <algorithm>

#include "chat/random.h"
#include "chat/texts.h"
#include "chat/settings.h"
#include "door/doorio.h"
#include "door/putchar.h"

namespace chat {

namespace {

// Kept only while a text is typed; every text starts from 0.
struct TypingState {
    int32_t wrapColumn = 0;
    int16_t wrapPending = 0;
};
TypingState typing;

constexpr int32_t kWrapEvery = 68;

int32_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int32_t>(q);
}

void Pause(int32_t steps) {
    if (steps > 0) door::DelaySteps(steps);
}

// Greeting and farewell: the draw must reach 10 before any pause happens, so a greeting bound
// of 10 or less types without pauses.
void ShortPause() {
    const int32_t b = DrawBelow(GreetingBound(settings.typingSpeed));
    Pause(b - 9);
}

// Plain, remark and answer styles: at least one step per character.
void TypingPause() { Pause(DrawBelow(AnswerBound(settings.typingSpeed)) + 1); }

// Before a typo is rubbed out.
void CorrectionPause() { Pause(DrawBelow(settings.typingSpeed) + 1); }

// Only printable characters are shown between the persona's: a control code written there
// (an Enter, a backspace, an ESC) would move the cursor and the persona would type over its
// own words.
bool Printable(int16_t key) { return key >= 32 && key <= 255 && key != 127; }

// A key the caller or the operator typed meanwhile is shown in the caller's colour and then
// forgotten; a key that is no printable character leaves only the colour change.
void KeyEcho() {
    const int16_t key = door::GetKey();
    if (key == 0) return;
    door::WriteAnsi(kCallerColour);
    if (Printable(key)) door::PUTCHAR(key);
    door::WriteAnsi(kPersonaColour);
}

void ShowChar(unsigned char ch) { door::ShowText(std::string(1, static_cast<char>(ch)), 0, 0); }

// Counts the position and breaks the line at the first blank at or after each 68th position;
// true when it broke the line (the blank itself is not typed).
bool WrapTest(unsigned char ch) {
    ++typing.wrapColumn;
    if (typing.wrapColumn % kWrapEvery == 0) typing.wrapPending = 1;
    if (typing.wrapPending == 1 && ch == ' ') {
        door::ShowText("", 0, 1);
        typing.wrapColumn = 0;
        typing.wrapPending = 0;
        return true;
    }
    return false;
}

// One time in ten a wrong lower-case letter is typed first; most of the time it is rubbed out
// again after a pause. True when a typo was made (the position is then typed again).
bool TypoDraw() {
    Reseed();
    if (DrawBelow(20) + 1 <= 18) return false;
    Reseed();
    door::PUTCHAR(static_cast<int16_t>(DrawBelow(26) + 97));
    Reseed();
    if (DrawBelow(60) + 1 < 58) {
        CorrectionPause();
        door::EraseChars(1);
    }
    return true;
}

void TypeChar(unsigned char ch, TypingStyle style) {
    const auto code = static_cast<int16_t>(ch);
    switch (style) {
    case TypingStyle::Greeting:
        KeyEcho();
        ShowChar(ch);
        ShortPause();
        return;
    case TypingStyle::Farewell:
        ShowChar(ch);
        KeyEcho();
        ShortPause();
        return;
    case TypingStyle::Plain:
        TypingPause();
        KeyEcho();
        door::PUTCHAR(code);
        return;
    case TypingStyle::Remark:
        Reseed();
        TypingPause();
        KeyEcho();
        if (WrapTest(ch)) return;
        KeyEcho();
        door::PUTCHAR(code);
        return;
    case TypingStyle::Answer:
        for (;;) {
            Reseed();
            TypingPause();
            if (WrapTest(ch)) return;
            if (!TypoDraw()) break;
        }
        KeyEcho();
        door::PUTCHAR(code);
        return;
    }
}

}  // namespace

int32_t GreetingBound(int32_t speed) { return FloorDiv(int64_t{3} * speed, 5); }
int32_t AnswerBound(int32_t speed) { return FloorDiv(int64_t{4} * speed, 5); }

int64_t LongestPauseSteps(int32_t speed) {
    // Each pause draws b from 0 to its bound - 1 (a bound of 0 or less draws 0 at most): the
    // short pause counts b - 9 steps, the other two b + 1.
    const int64_t shortPause = int64_t(GreetingBound(speed)) - 10;
    const int64_t typingPause = std::max<int64_t>(AnswerBound(speed), 1);
    const int64_t correctionPause = std::max<int64_t>(speed, 1);
    return std::max({shortPause, typingPause, correctionPause});
}

void ResetTyping() { typing = TypingState{}; }

void TypeText(const std::string& text, TypingStyle style) {
    typing = TypingState{};
    door::StartDelayRun();   // the first pause counts from now, whenever the last text ended
    for (char ch : text) TypeChar(static_cast<unsigned char>(ch), style);
    typing = TypingState{};
}

}  // namespace chat
