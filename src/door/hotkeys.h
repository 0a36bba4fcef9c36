// The operator's hot-keys inside GetKey.
#pragma once

#include <cstdint>

namespace door {

// Carries out the action of a hot-key code from ConsoleReadKey; returns true when the code
// was a hot-key, with GetKey's result in result. F8 does not return: it ends the program
// (LEAVE), also when ServeWhileSending runs it inside a waiting send.
bool RunHotKey(uint16_t code, int16_t& result);

}  // namespace door
