// keyword1.txt: keyword lines, groups of answer lines that begin with a blank, a keyword line
// after the last group, and the markers of the answers.
#include <string>
#include <vector>

#include "chat/keyword_file.h"
#include "check/check_parts.h"

namespace check {
namespace {

const char* const kFileName = "keyword1.txt";
// The door never uses the first two answer lines of a group.
constexpr size_t kUnusedAnswers = 2;

using chat::IsAnswerLine;

// The markers the door fills in, each at its first place in an answer only ("~" replaces the
// whole answer and is checked on its own).
std::vector<std::string> Markers() {
    std::vector<std::string> markers = {"*"};
    markers.insert(markers.end(), chat::kNameMarkers.begin(), chat::kNameMarkers.end());
    return markers;
}

// The letters after "@" that make a name marker.
std::string NameMarkerLetters() {
    std::string letters;
    for (const char* marker : chat::kNameMarkers) letters += marker[1];
    return letters;
}

std::string Keyword(const std::vector<std::string>& lines, size_t index) { return Quote(lines[index]); }

void CheckKeywordLine(const std::string& shown, const std::string& line, int number, Findings& findings) {
    if (line.empty()) {
        findings.push_back({shown, number,
                            "an empty line is a keyword line, and the door matches it whenever the caller's line "
                            "begins or ends with a blank, holds two blanks in a row, or a blank before \".\", \"?\" "
                            "or \",\"; delete the line (the last keyword line should be a word no caller types, for "
                            "example XYZZY)"});
        return;
    }
    if (line[0] == '\t') {
        findings.push_back({shown, number,
                            "the line begins with a tab, so the door takes it for a keyword line, not an answer "
                            "line; begin answer lines with a blank"});
        return;
    }
    if (EndsWithBlank(line)) {
        findings.push_back({shown, number,
                            "keyword " + Quote(line) +
                                " ends with a blank or tab, which takes part in the match: the door matches it only "
                                "when the caller types that too, followed by a blank, \".\", \"?\" or \",\"; remove "
                                "what follows the keyword's last character"});
    }
}

// The markers of an answer the door may choose (the text after the line's first blank).
void CheckMarkers(const std::string& shown, const std::string& answer, int number, Findings& findings) {
    if (answer.find('~') != std::string::npos) {
        if (answer.find_first_not_of(" ~") != std::string::npos) {
            findings.push_back({shown, number,
                                "the answer holds \"~\" and more text; the door replaces the whole answer with "
                                "\"Yes, \", \"No, \" or \"Maybe \" and the reflected sentence, so the rest is never "
                                "shown; put \"~\" alone on its answer line"});
        }
        return;   // nothing else of this answer is ever shown
    }
    const std::string nameLetters = NameMarkerLetters();
    for (size_t at = answer.find('@'); at != std::string::npos; at = answer.find('@', at + 1)) {
        const bool last = at + 1 == answer.size();
        if (!last && nameLetters.find(answer[at + 1]) != std::string::npos) continue;
        const std::string marker = last ? "@" : answer.substr(at, 2);
        const char lower = last ? '\0' : char(answer[at + 1] | 0x20);
        const bool capital = !last && answer[at + 1] != lower && nameLetters.find(lower) != std::string::npos;
        findings.push_back({shown, number,
                            Quote(marker) + " is no marker, and the door shows it as it stands; write " +
                                (capital ? Quote(std::string("@") + lower) + " (markers are lower case)"
                                         : std::string("@f, @l, @w, @b or @s"))});
        return;   // one such finding a line is enough
    }
    for (const std::string& marker : Markers()) {
        const size_t first = answer.find(marker);
        if (first == std::string::npos || answer.find(marker, first + marker.size()) == std::string::npos) continue;
        findings.push_back({shown, number,
                            "the second " + Quote(marker) +
                                " is shown as it stands, because the door fills in each marker once per answer; use "
                                "each marker once per answer line"});
    }
}

// A group whose first two answer lines are all it has: what the door answers instead.
void CheckGroupSize(const std::string& shown, const std::vector<std::string>& lines, size_t first, size_t answers,
                    size_t next, Findings& findings) {
    if (answers > kUnusedAnswers) return;
    std::string text = "the group of " + Keyword(lines, first) + " has " + (answers == 1 ? "one answer line" :
                                                                              "two answer lines") +
                       ", and the door never uses the first two answer lines of a group: ";
    // With two, the line after the group, without its first character, stands in for the answer.
    std::string answer;
    if (answers == 2 && next < lines.size() && !lines[next].empty()) answer = lines[next].substr(1);
    answer = chat::EndedAsSentence(answer);
    if (answer.size() > 1) {
        text += "it answers with the next line instead, " + Quote(answer);
    } else {
        text += "the group gives no answer, and the persona says the reflected sentence instead";
    }
    findings.push_back({shown, int(first + 1), text + "; give the group at least three answer lines"});
}

}  // namespace

void CheckKeywordFile(const Place& place, Findings& findings) {
    const std::string path = place.Resolve(kFileName);
    const TextLines text = ReadTextLines(path);
    if (!text.readable) {
        ReportUnreadableAtFirstLine(kFileName, text, "put keyword1.txt in the door's directory", findings);
        return;
    }
    const std::string shown = place.Shown(path);
    const std::vector<std::string>& lines = text.lines;
    CheckBytes(shown, text, true, findings);

    size_t i = 0;
    if (i < lines.size() && IsAnswerLine(lines[i])) {
        findings.push_back({shown, 1,
                            "the file begins with answer lines, before any keyword line, and the door passes over "
                            "them; put a keyword line before them or delete them"});
        while (i < lines.size() && IsAnswerLine(lines[i])) ++i;
    }
    bool anyGroup = false;
    size_t lastGroup = 0;
    while (i < lines.size()) {
        // One group: its keyword lines, then its answer lines.
        const size_t first = i;
        for (; i < lines.size() && !IsAnswerLine(lines[i]); ++i) CheckKeywordLine(shown, lines[i], int(i + 1), findings);
        const size_t answersStart = i;
        for (; i < lines.size() && IsAnswerLine(lines[i]); ++i) {
            if (i - answersStart >= kUnusedAnswers) CheckMarkers(shown, lines[i].substr(1), int(i + 1), findings);
        }
        if (i == answersStart) break;   // keyword lines at the end: the closing keyword line
        anyGroup = true;
        lastGroup = first;
        CheckGroupSize(shown, lines, first, i - answersStart, i, findings);
    }
    if (!anyGroup) {
        findings.push_back({shown, 0,
                            "the file holds no group, so no keyword ever gets an answer of its own; add groups: "
                            "keyword lines, each followed by at least three answer lines that begin with a blank"});
    } else if (IsAnswerLine(lines.back())) {
        findings.push_back({shown, int(lines.size()),
                            "the file ends with an answer line of the group of " + Keyword(lines, lastGroup) +
                                ", and the door takes the end of the file for the keyword line that must follow "
                                "the last group; add a last keyword line that no caller types (for example XYZZY)"});
    }
}

}  // namespace check
