// The program's run: everything the door does until the program ends, and the exit code.
#pragma once

#include <functional>

namespace door {

// Runs the program until it ends (LEAVE, a lost carrier, a start-up stop, a signal) and returns
// the exit code it ended with; a program that returns by itself ends with 0. The one catch of
// pc::ProgramEnd inside the door's run: every way out unwinds to here.
int RunToProgramEnd(const std::function<void()>& program);

}  // namespace door
