// The chat engine's settings: the persona's name and typing speed from configuration lines
// 10 and 11.
#pragma once

#include <cstdint>
#include <string>

namespace chat {

struct ChatSettings {
    std::string personaName;   // line 10: put in place of the caller's mention of it
    int32_t typingSpeed = 0;   // line 11: the pace of the typing and the length of a silence
};

extern ChatSettings settings;

}  // namespace chat
