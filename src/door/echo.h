// Typed-character echo with word wrap, shared by the conversation and the operator chat.
#pragma once

#include <cstdint>

namespace door {

// Both write to both screens (WriteBoth) and ChatChar runs AfterLine after Enter, so each may
// end the program and not return, as doorio.h says.
void ChatChar(int16_t& c);
void WRAPWORD();

}  // namespace door
