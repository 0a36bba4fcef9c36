// The persona's typing: a text put on both screens one character at a time.
#pragma once

#include <cstdint>
#include <string>

namespace chat {

enum class TypingStyle { Greeting, Farewell, Plain, Remark, Answer };

// Types through PUTCHAR and polls GetKey between characters, so it may end the program and
// not return (door/doorio.h: a lost carrier, F8, the time limit).
void TypeText(const std::string& text, TypingStyle style);

// The two derived pause bounds: typingSpeed times 0.6 and times 0.8, rounded toward minus
// infinity (computed exactly as 3 * speed / 5 and 4 * speed / 5 over 64 bits).
int32_t GreetingBound(int32_t speed);
int32_t AnswerBound(int32_t speed);

// The most delay steps one pause of TypeText can last at this speed: the largest of the short
// pause (greeting bound - 10), the typing pause (answer bound, at least 1) and the correction
// pause (speed, at least 1). For any positive speed the correction pause, before a typo is
// rubbed out, is the longest. The operator's keys wait while a pause lasts.
int64_t LongestPauseSteps(int32_t speed);

// The typing state back to program start (a text cut short by the end of the program leaves
// its wrap column behind).
void ResetTyping();

}  // namespace chat
