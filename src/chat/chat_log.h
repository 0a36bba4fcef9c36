// The chat log: velora.log, one line appended per entry.
#pragma once

#include <string>

namespace chat {

void WriteLog(const std::string& text);

}  // namespace chat
