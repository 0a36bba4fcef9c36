// The farewell and the chat log.
#pragma once

#include <string>

namespace chat {

void WriteLog(const std::string& text);
[[noreturn]] void Farewell();

}  // namespace chat
