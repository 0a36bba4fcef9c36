// ASCII case: the letters a to z and A to Z only, every other byte as it is (no locale and no
// code page, so the characters above 127 never change). Shared by the door, the chat engine
// and the checker.
#pragma once

#include <string>

namespace door {

constexpr bool IsAsciiLower(int code) { return code >= 'a' && code <= 'z'; }
constexpr bool IsAsciiUpper(int code) { return code >= 'A' && code <= 'Z'; }
constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? char(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? char(c - 'A' + 'a') : c; }

inline std::string AsciiUpper(std::string text) {
    for (char& c : text) c = AsciiUpper(c);
    return text;
}

inline std::string AsciiLower(std::string text) {
    for (char& c : text) c = AsciiLower(c);
    return text;
}

}  // namespace door
