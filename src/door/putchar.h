// PUTCHAR: one character code to both screens, the output step of the persona's typing.
#pragma once

#include <cstdint>

namespace door {

// Codes 32 to 255 and the controls BS, TAB, LF, CR and ESC are shown; every other code is
// dropped. A line feed counts as a finished line (AfterLine). Writes to both screens, so it
// may end the program and not return, as doorio.h says.
void PUTCHAR(int16_t code);

}  // namespace door
