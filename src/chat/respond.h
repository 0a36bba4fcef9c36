// Keyword, subject and random responses.
#pragma once

#include <string>

namespace chat {

std::string ChooseResponse(const std::string& line, const std::string& reflected);

}  // namespace chat
