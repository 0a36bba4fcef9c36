// Typed-character echo with word wrap, shared by the conversation and the operator chat.
#pragma once

#include <cstdint>

namespace door {

void ChatChar(int16_t& c);
void WRAPWORD();

}  // namespace door
