// The persona's typing: a text put on both screens one character at a time.
#pragma once

#include <string>

namespace chat {

enum class TypingStyle { Greeting, Farewell, Plain, Remark, Answer };

void TypeText(const std::string& text, TypingStyle style);

}  // namespace chat
