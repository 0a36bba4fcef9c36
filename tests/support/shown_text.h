// What a caller's screen shows of one line of typed text, for tests that compare it with the log.
#pragma once

#include <string>

namespace sim {

// A backspace takes back the character before it (a typo is rubbed out as backspace, blank,
// backspace; the chat's word wrap rubs out a word and writes it again), and a CR LF reads as
// the blank that a word wrap put it in place of.
std::string ShownOnOneLine(const std::string& bytes);

}  // namespace sim
