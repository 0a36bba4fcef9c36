// The persona's fixed texts: colours, greetings, remarks, nudges and farewells.
#pragma once

#include <array>
#include <string>

namespace chat {

// Colours, sent only through WriteAnsi.
inline const std::string kPersonaColour = "\x1b[0;1;32m";   // bright green
inline const std::string kCallerColour = "\x1b[0;1;37m";    // bright white
inline const std::string kIntroColour = "\x1b[0;1;36m";     // bright cyan

// A greeting is its text before the caller's first name, whether the name follows, and the rest.
struct GreetingRow {
    const char* before;
    bool namesCaller;
    const char* after;
};
extern const std::array<GreetingRow, 10> kGreetings;
std::string GreetingText(int n, const std::string& firstName);   // n from 1 to 10

extern const std::array<const char*, 5> kWeirdRemarks;
extern const std::array<const char*, 15> kNudges;
extern const std::array<const char*, 11> kBlankLineRemarks;
extern const std::array<const char*, 6> kFarewells;

inline const std::string kGiveUpShown = "You must be dead...";
inline const std::string kGiveUpLogged = "You must be dead....";
inline const std::string kClosingText = "Sysop has exited chat.";

}  // namespace chat
