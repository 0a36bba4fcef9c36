// The chat log: velora.log, one line appended per entry.
#pragma once

#include <string>

namespace chat {

void WriteLog(const std::string& text);

// A drop-file field as the log shows it: its control bytes (below 32, and 127) as "?", so that
// reading the log on a terminal runs no escape sequence the BBS's user record carried.
std::string MaskedForLog(const std::string& field);

}  // namespace chat
