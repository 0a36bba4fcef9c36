// preposit.dat, the prepositions that turn a stray "I" into "me", and randresp.txt, the
// random answers.
#include "check/check_parts.h"

namespace check {
namespace {

// Checks the two persona files, one entry point for each, with no state shared beyond the findings
// they add to. Both resolve the name in the door's directory, read the file, stop with a single
// finding if it is no use, then check its bytes and go through it line by line. They differ on an
// empty file: it is an error for the random answers, but passes here without a finding for the
// prepositions.
const char* const kPrepositionFile = "preposit.dat";
const char* const kRandomFile = "randresp.txt";

// Looks at ASCII letters only; bytes above 127 never count as lower case.
bool HasLowerCase(const std::string& text) {
    for (char c : text) {
        if (c >= 'a' && c <= 'z') return true;
    }
    return false;
}

// One line can get two findings: "to " is both in lower case and followed by a blank. Only the
// empty line returns early.
void CheckPreposition(const std::string& shown, const std::string& line, int number, Findings& findings) {
    if (line.empty()) {
        findings.push_back({shown, number,
                            "an empty line: the door turns the first \" I\" of every reflected sentence into \" me\", "
                            "also inside words (\"It is\" becomes \"Met is\"); delete the line"});
        return;
    }
    if (HasLowerCase(line)) {
        findings.push_back({shown, number,
                            Quote(line) + " holds lower-case letters, and the door compares it with the upper-cased "
                                          "sentence, so it never matches; write it in capitals, " + Quote(Upper(line))});
    }
    // The door looks for the line followed by " I", so "TO " would need two blanks before the "I".
    if (EndsWithBlank(line)) {
        findings.push_back({shown, number,
                            Quote(line) + " ends with a blank or tab, so the door looks for it with two blanks "
                                          "before the \"I\" and hardly ever matches it; remove what follows its last "
                                          "letter"});
    }
}

}  // namespace

void CheckPrepositionFile(const Place& place, Findings& findings) {
    const std::string path = place.Resolve(kPrepositionFile);
    const TextLines text = ReadTextLines(path);
    if (!text.readable) {
        ReportUnreadableAtFirstLine(kPrepositionFile, text,
                                    "put preposit.dat, one preposition a line in capitals, in the door's directory",
                                    findings);
        return;
    }
    const std::string shown = place.Shown(path);
    CheckBytes(shown, text, true, findings);
    // No lines means no turns of this loop, so an empty file adds nothing here.
    for (size_t i = 0; i < text.lines.size(); ++i) CheckPreposition(shown, text.lines[i], int(i + 1), findings);
}

void CheckRandomAnswerFile(const Place& place, Findings& findings) {
    const std::string path = place.Resolve(kRandomFile);
    const TextLines text = ReadTextLines(path);
    const std::string ends = "the door ends the call at the first caller's line that no keyword matches, with "
                             "\"Returning to \" and the BBS's name; ";
    // An empty file is handled like an unreadable one, because either leaves the door without an
    // answer to pick.
    if (!text.readable || text.lines.empty()) {
        findings.push_back({text.readable ? place.Shown(path) : kRandomFile, 0,
                            (text.readable ? std::string("the file is empty; ") : UnreadableText(text) + "; ") + ends +
                                "put randresp.txt, one answer a line, in the door's directory"});
        return;
    }
    const std::string shown = place.Shown(path);
    CheckBytes(shown, text, true, findings);
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const std::string& line = text.lines[i];
        // The search finds nothing both in an empty line and in one of blanks or tabs, so one test
        // catches both. The finding then tells them apart by line.empty().
        if (line.find_first_not_of(" \t") != std::string::npos) continue;
        findings.push_back({shown, int(i + 1),
                            std::string(line.empty() ? "an empty line" : "a line of blanks") +
                                " is an answer too, and the persona may answer with nothing; delete the line"});
    }
}

}  // namespace check
