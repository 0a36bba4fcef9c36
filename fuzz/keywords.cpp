// The keyword scan and the reflection: the input is split at "%%" lines into the caller's
// lines, keyword1.txt, randresp.txt, preposit.dat, the persona's name and the bytes the chat
// engine's generator hands out. A file whose section is missing is not there at all; a section
// that is there but empty is an empty file. Each caller's line (up to 8, one per LF) is one
// answer turn: chat::ReflectLine, then chat::ChooseResponse, the keyword that matched last
// carried from turn to turn as in a conversation.
//
// Properties: a run-time failure (door::RuntimeFailure) comes only from a persona file that is
// missing, or from a randresp.txt without a line; anything else completes. After every turn
// subject.txt holds what a plain reference scan of the same file stores (the matched group's
// lines from the third on and the line after it), or is left as it was when the reference
// stores nothing: the door's block reads and line views must keep every rule of the scan.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chat/random.h"
#include "chat/reflect.h"
#include "chat/respond.h"
#include "chat/settings.h"
#include "door/files.h"
#include "door/session.h"
#include "fuzz_support.h"
#include "pc/dos/dos.h"

namespace {

enum Section { kCallerLine, kKeywords, kRandom, kPrepositions, kPersona, kDraws, kSectionCount };
constexpr size_t kMaxTurns = 8;

struct PersonaFile {
    Section section;
    const char* name;
};
constexpr PersonaFile kPersonaFiles[] = {
    {kKeywords, "keyword1.txt"},
    {kRandom, "randresp.txt"},
    {kPrepositions, "preposit.dat"},
};

// The caller's lines, one per LF (the LF is not part of the line).
std::vector<std::string> Turns(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (lines.size() < kMaxTurns) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The scan as the rules read: every line of the file at once, a keyword matching where it
// stands after a blank of the caller's line (its last character left out, both in capitals)
// and before a blank, '.', '?' or ','. Returns the lines a match stores, and whether one did.
bool ReferenceStores(const std::vector<std::string>& lines, const std::string& callerLine,
                     std::vector<std::string>& stored) {
    const auto upper = [](std::string text) {
        for (char& c : text) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        return text;
    };
    const auto isAnswer = [](const std::string& line) { return !line.empty() && line[0] == ' '; };
    std::string padded = " ";
    if (!callerLine.empty()) padded.append(callerLine, 0, callerLine.size() - 1);
    padded = upper(padded + " ");
    const auto matches = [&](const std::string& keyword) {
        for (char follower : {' ', '.', '?', ','}) {
            if (padded.find(" " + upper(keyword) + follower) != std::string::npos) return true;
        }
        return false;
    };
    size_t at = 0;
    bool seen = false;
    while (at < lines.size()) {
        std::string line = lines[at++];
        if (isAnswer(line)) {
            if (!seen) continue;
            stored.clear();
            while (isAnswer(line)) {
                if (at == lines.size()) return true;   // the end stands for the next keyword line
                line = lines[at++];
                stored.push_back(line);
            }
            return true;
        }
        seen = matches(line);
        if (!seen) continue;
        while (!isAnswer(line) && at < lines.size()) line = lines[at++];
    }
    return false;
}

std::string ReadScratch(const std::string& name) {
    std::ifstream in(fuzz::ScratchDirectory() + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> sections = fuzz::Sections(data, size, kSectionCount);
    auto has = [&sections](Section s) { return sections.size() > size_t(s); };
    auto section = [&](Section s) { return has(s) ? sections[s] : std::string(); };

    fuzz::RemoveScratchFile("subject.txt");
    for (const PersonaFile& file : kPersonaFiles) {
        if (has(file.section)) fuzz::WriteScratchFile(file.name, sections[file.section]);
        else fuzz::RemoveScratchFile(file.name);
    }

    fuzz::InputRandom random(section(kDraws));
    fuzz::Machine machine;
    chat::SetRandomSource(&random);
    chat::settings.personaName = has(kPersona) ? sections[kPersona] : "Velora";
    door::DoorSession& s = door::session;
    s.firstName = "John";
    s.lastName = "Smith";
    s.userName = "JOHN SMITH";
    s.bbsName = "Test Board";
    s.sysopName = "Jane Doe";

    const std::vector<std::string> lines = Turns(section(kCallerLine));
    const std::vector<std::string> keywordLines = fuzz::TextLines(section(kKeywords));
    bool reflectFailed = false;
    bool respondFailed = false;
    for (const std::string& line : lines) {
        std::string reflected;
        try {
            reflected = chat::ReflectLine(line);
        } catch (const door::RuntimeFailure&) {
            reflectFailed = true;
            break;
        }
        const std::string subjectBefore = ReadScratch("subject.txt");
        try {
            chat::ChooseResponse(line, reflected);
        } catch (const door::RuntimeFailure&) {
            respondFailed = true;
            break;
        }
        std::vector<std::string> stored;
        if (has(kKeywords) && ReferenceStores(keywordLines, line, stored)) {
            std::string expected;
            for (const std::string& piece : stored) expected += piece + "\r\n";
            FUZZ_CHECK(ReadScratch("subject.txt") == expected, "subject.txt differs from the reference scan's match");
        } else {
            FUZZ_CHECK(ReadScratch("subject.txt") == subjectBefore, "subject.txt changed without a match");
        }
    }
    chat::settings.personaName.clear();

    FUZZ_CHECK(!reflectFailed || !has(kPrepositions), "ReflectLine failed with preposit.dat in place");
    // A random answer file with no line before a Ctrl-Z is empty for the door.
    const bool filesComplete = has(kKeywords) && has(kRandom) && !fuzz::TextLines(sections[kRandom]).empty();
    FUZZ_CHECK(!respondFailed || !filesComplete, "ChooseResponse failed with every persona file in place");
    return 0;
}
