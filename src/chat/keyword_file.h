// The format of keyword1.txt as the persona reads it, shared with the checker so the two
// cannot drift: answer lines, the name markers, the full stop added to an answer.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace chat {

// An answer line begins with a blank; every other line is a keyword line.
inline bool IsAnswerLine(std::string_view line) { return !line.empty() && line[0] == ' '; }

// The markers an answer's text may hold for the caller's and the board's names, in the order
// they are filled in (first name, last name, whole name, BBS name, sysop's name).
inline constexpr std::array<const char*, 5> kNameMarkers = {"@f", "@l", "@w", "@b", "@s"};

// An answer that does not end as a sentence ('.', '?' or '!') gets a full stop.
inline std::string EndedAsSentence(std::string answer) {
    if (answer.empty() || (answer.back() != '.' && answer.back() != '?' && answer.back() != '!')) answer += '.';
    return answer;
}

}  // namespace chat
