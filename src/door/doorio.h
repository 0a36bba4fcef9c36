// DOORIO, the door layer's core: output to both screens and the key poll.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/keys.h"

namespace door {

constexpr int16_t kKeyStatusChanged = -2;
constexpr int16_t kKeyAnswerPage = int16_t(drivers::kCtrlF10.Code());
// A letter outside ASCII that the caller's terminal sent as one UTF-8 sequence
// (door/caller_keys.h): a strange character with no glyph of its own to show.
constexpr int16_t kKeyUtf8Character = 256;

// The output to both screens below sends to the caller (drivers::ConsoleWrite and the serial
// driver), so each of these may end the program and not return: CARRIER on a lost carrier,
// LEAVE for F8 or the time limit served inside a send that waits on a slow caller. AfterLine
// and NewLines also run GetKey for a waiting status key.
void WriteAnsi(const std::string& text);
void ShowText(const std::string& text, int16_t bell, int16_t lineBreak);
void NewLines(int16_t count);
void AfterLine();
void EraseChars(int16_t count);
void ClearScreens();
// The key poll: the caller's key first, else a local one, whose hot-key it carries out
// (RunHotKey). May end the program and not return: the time limit (CheckTimeLeft, LEAVE), F8
// (LEAVE), a lost carrier while the caller's bytes are read (CARRIER); the shell, the chat and
// the status pages it runs write to both screens, as above.
int16_t GetKey();

// For the host while a send waits on a caller who reads slowly (the send-wait service, inside
// a line's flush inside a service point); it may end the program, and pc::ProgramEnd then
// leaves through the send. The time-left check and the
// operator's F8 act as they would in GetKey, so neither waits for the caller; other keys stay
// for GetKey. Does nothing before the first GetKey (during start-up) and within itself (its
// own messages are sends too).
void ServeWhileSending();
// For long work between two polls (a read of a large persona file): called as often as the
// work likes, it runs ServeWhileSending about every tenth of a second, so that F8 and the time
// limit act during a long scan as during a stalled send.
void ServeDuringLongWork();

// Writing to both screens: the local window and, unless localMode, the caller. May end the
// program, as drivers::ConsoleWrite may.
void WriteBoth(const std::string& text);

// Waiting beside GetKey, so that the chat engine never reaches past the door layer.
// One typing delay step lasts kDelayStepMicros; DelaySteps sleeps n steps against an
// absolute deadline that carries over from call to call while the steps follow each other.
// The waits are service points as well: a signal's program end may come out of them.
constexpr int32_t kDelayStepMicros = 100;
void DelaySteps(int32_t steps);
// Starts a new run of delay steps: the next step's deadline counts from now, not from where
// the last text's pauses ended. Each of the persona's texts starts its pace this way.
void StartDelayRun();
// Empty passes of a polling loop: idles until the pass under way has lasted its 10 ms, or for
// up to maxPasses of them but not past the next whole second, waking at once on input.
// Returns how many passes the clock has run through meanwhile (at most maxPasses), so that a
// loop counting quiet passes counts them as if each had run, at a fraction of the wake-ups.
// The count follows the clock whatever ends the wait: a wake-up that brings no key (a telnet
// command, a byte the door drops) before the pass is over gives 0 and leaves the pass under
// way, and the next wait finishes it. A pass starts afresh after a key and after anything that
// kept the door from idling for longer than a pass (typing a text, a WAIT).
int32_t IdleWait(int32_t maxPasses = 1);
// The most passes one idle wait stands for: one second and the pass under way when it began.
// A pass begun before the wait (up to 10 ms before) may end within it, so a wait allowed this
// many always reaches the next whole second: one wake-up a second, not one a few milliseconds
// short of it and another to finish the pass.
constexpr int32_t kMostIdlePasses = 101;

// The delay deadline back to program start (a fresh run).
void ResetDoorIo();

}  // namespace door
