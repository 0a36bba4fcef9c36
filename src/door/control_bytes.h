// The control bytes the door and the chat engine read from keys and write, as key values (the
// door's keys are int16_t: a character, or 0 for none).
#pragma once

#include <cstdint>

namespace door {

constexpr int16_t kBackspace = 8;
constexpr int16_t kEnter = 13;    // carriage return
constexpr int16_t kEscape = 27;
// Today's terminal programs send DEL for the Backspace key; GetKey hands it on as kBackspace.
constexpr int16_t kDelete = 127;

}  // namespace door
