// The drop file DOOR.SYS.
#pragma once

#include <cstdint>
#include <string>

namespace door {

int16_t ReadDropFile();
std::string TrimField(const std::string& text);
std::string Capitalise(const std::string& text);

}  // namespace door
