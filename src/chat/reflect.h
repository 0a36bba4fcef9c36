// Pronoun reflection: the caller's words played back with the pronouns turned around.
#pragma once

#include <string>

namespace chat {

std::string ReflectLine(const std::string& line);

}  // namespace chat
