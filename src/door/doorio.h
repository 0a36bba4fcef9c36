// DOORIO, the door layer's core: output to both screens and the key poll.
#pragma once

#include <cstdint>
#include <string>

namespace door {

constexpr int16_t keyStatusChanged = -2;
constexpr int16_t keyAnswerPage = 359;

void WriteAnsi(const std::string& text);
void ShowText(const std::string& text, int16_t bell, int16_t lineBreak);
void NewLines(int16_t count);
void AfterLine();
void EraseChars(int16_t count);
void ClearScreens();
int16_t GetKey();

// Writing to both screens: the local window and, unless localMode, the caller.
void WriteBoth(const std::string& text);

// Waiting beside GetKey, so that the chat engine never reaches past the door layer.
// One typing delay step lasts 100 microseconds; DelaySteps sleeps n steps against an
// absolute deadline that carries over from call to call while the steps follow each other.
void DelaySteps(int32_t steps);
// An empty pass of a polling loop: idles up to 10 ms, waking at once on input.
void IdleWait();

// The delay deadline back to program start (a fresh run).
void ResetDoorIo();

}  // namespace door
