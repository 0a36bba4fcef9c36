// The door's clock, time credit, fixed waits and the two ways out.
#pragma once

#include <cstdint>
#include <string>

namespace door {

void InitClock();
int32_t GETTIME();
void TIMCRED(int16_t mode);
// A wait on the machine's clock, so a signal's program end may come out of it.
void WAIT(int16_t seconds);
// The two ways out. Each ends the program through pc::DosProgramEnd, whose pc::ProgramEnd
// unwinds every layer to RunToProgramEnd. LEAVE is reached from F8 and the time limit, also
// inside a send that waits on the caller; CARRIER is the serial driver's lost-carrier exit,
// called from inside a send or receive, and the signal hook's on SIGHUP.
[[noreturn]] void LEAVE();
[[noreturn]] void CARRIER();

// The time of day as the door shows and logs it.
std::string ClockText();           // HH:MM
std::string TimeOfDayText();       // HH:MM:SS
std::string DateText();            // MM-DD-YYYY
int32_t SecondsSinceMidnight();
double TimeOfDaySeconds();         // with its fraction, for the chat engine's seeds

// The credit interval and the day table back to program start (a fresh run).
void ResetTiming();

}  // namespace door
