// Keyword, subject and random responses, chosen from the persona's files.
#include "chat/respond.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "chat/chat_log.h"
#include "chat/keyword_file.h"
#include "chat/random.h"
#include "door/ascii_case.h"
#include "door/control_bytes.h"
#include "door/files.h"
#include "door/session.h"

namespace chat {

namespace {

const std::string kKeywordFile = "keyword1.txt";
const std::string kRandomFile = "randresp.txt";
const std::string kSubjectFile = "subject.txt";
constexpr size_t kLongestReflection = 50;

// Kept from one answer turn to the next.
struct ResponseMemory {
    std::string matchedKeyword;
    std::string loggedAnswer;   // the last answer as the log shows it
};
ResponseMemory memory;

// Within one call.
struct ScanState {
    std::vector<std::string> answerLines;   // grows as needed
    int16_t keywordSeen = 0;
    int16_t keywordMatched = 0;
};

// The caller's line as the scan holds it against each keyword line: between blanks, its last
// character (normally the Enter) left out, in capitals. A keyword matches where it stands
// right after a blank and is followed by a blank, '.', '?' or ','; case never matters.
class CallerWords {
public:
    explicit CallerWords(const std::string& line) {
        padded_ = " ";
        if (!line.empty()) padded_.append(line, 0, line.size() - 1);
        padded_ += ' ';
        padded_ = door::AsciiUpper(padded_);
        for (size_t at = 0; at + 1 < padded_.size(); ++at) {
            if (padded_[at] != ' ') continue;
            starts_.push_back(at + 1);
            const auto first = static_cast<unsigned char>(padded_[at + 1]);
            firstLetters_[first / 64] |= uint64_t(1) << (first % 64);
        }
    }

    bool Match(std::string_view keyword) const {
        // Most keyword lines begin with a letter that begins no word of the line.
        if (!keyword.empty()) {
            const auto first = static_cast<unsigned char>(door::AsciiUpper(keyword[0]));
            if ((firstLetters_[first / 64] >> (first % 64) & 1) == 0) return false;
        }
        const size_t length = keyword.size();
        for (const size_t start : starts_) {
            if (start + length >= padded_.size()) return false;   // the starts only grow
            if (!IsFollower(padded_[start + length])) continue;
            size_t k = 0;
            while (k < length && door::AsciiUpper(keyword[k]) == padded_[start + k]) ++k;
            if (k == length) return true;
        }
        return false;
    }

private:
    static bool IsFollower(char c) { return c == ' ' || c == '.' || c == '?' || c == ','; }

    std::string padded_;
    std::vector<size_t> starts_;            // every place just after a blank, in order
    std::array<uint64_t, 4> firstLetters_{};   // the bytes found at those places
};

// subject.txt holds the stored lines of the last match, replaced whole: nodes sharing the
// directory each find one group's lines, never two mixed or none. A match that stored no line
// leaves no file; another node may have deleted it first, which is no failure (a delete refused
// for any other reason ends the call, as a failed write does).
void WriteSubject(const std::vector<std::string>& lines) {
    if (!lines.empty()) {
        door::ReplaceLines(kSubjectFile, lines);
        return;
    }
    if (door::ACCESS(kSubjectFile) != 0) return;
    try {
        door::DeleteFile(kSubjectFile);
    } catch (const door::FileNotFound&) {
    }
}

// Stores a matched group: answer lines from the third on and the line after the group, which
// also make up subject.txt. The file may end inside the group; the end then stands where the
// following keyword line would, so the group's lines keep the odds they would have.
void StoreGroup(door::TextFile& file, std::string_view line, ScanState& scan) {
    std::vector<std::string> subject;
    while (IsAnswerLine(line)) {
        if (!file.NextLine(line)) {
            scan.answerLines.emplace_back();
            break;
        }
        scan.answerLines.emplace_back(line);
        subject.push_back(scan.answerLines.back());
    }
    WriteSubject(subject);
}

// Lines are looked at where they lie in the file's read block; only a matched keyword and the
// stored answer lines are copied.
void ScanKeywords(const std::string& callerLine, ScanState& scan) {
    const CallerWords words(callerLine);
    door::TextFile file;
    file.Open(kKeywordFile);
    std::string_view line;
    while (file.NextLine(line)) {
        if (IsAnswerLine(line)) {
            if (scan.keywordSeen == 1) {
                StoreGroup(file, line, scan);
                break;
            }
            continue;
        }
        if (!words.Match(line)) {
            scan.keywordSeen = 0;
            continue;
        }
        scan.keywordSeen = 1;
        scan.keywordMatched = 1;
        memory.matchedKeyword = line;
        // Pass over the group's other keyword lines and its first answer line; a file that
        // ends here ends the group with nothing stored.
        while (!IsAnswerLine(line) && file.NextLine(line)) {
        }
        scan.answerLines.clear();
    }
    file.Close();
}

// The third answer line comes twice as often as each later one; the stored line after the
// group is never chosen.
std::string PickKeywordAnswer(const ScanState& scan) {
    Reseed();
    int32_t g = DrawOneTo(static_cast<int32_t>(scan.answerLines.size()));
    if (g > 1) --g;
    std::string answer;
    if (g >= 1 && static_cast<size_t>(g) <= scan.answerLines.size()) {
        const std::string& stored = scan.answerLines[static_cast<size_t>(g - 1)];
        if (!stored.empty()) answer = stored.substr(1);
    }
    return EndedAsSentence(answer);
}

// The caller's words after the first place the matched keyword stands in the line.
std::string KeywordTail(const std::string& callerLine) {
    const auto at = door::AsciiUpper(callerLine).find(door::AsciiUpper(memory.matchedKeyword));
    if (at == std::string::npos) return {};
    return callerLine.substr(at + memory.matchedKeyword.size());
}

// The session field each of kNameMarkers stands for, in the same order.
const std::array<std::string door::DoorSession::*, kNameMarkers.size()> kNameFields = {
    &door::DoorSession::firstName, &door::DoorSession::lastName, &door::DoorSession::userName,
    &door::DoorSession::bbsName,   &door::DoorSession::sysopName,
};

const std::array<const char*, 3> kYesNoMaybe = {"Yes, ", "No, ", "Maybe "};

// The marks that close a caller's sentence; the answer line brings its own.
constexpr std::string_view kClosingMarks = ".?!,";

// The caller's words as "*" puts them into an answer: without the Enter that ends the line and
// then without one closing mark, so that the answer's own mark takes its place. A line that
// reaches the answer without its Enter (cut short) keeps its last letter.
std::string StarWords(std::string tail) {
    if (!tail.empty() && tail.back() == door::kEnter) tail.pop_back();
    if (!tail.empty() && kClosingMarks.find(tail.back()) != std::string_view::npos) tail.pop_back();
    return tail;
}

// The markers "~" and "*"; the name markers are filled by FillNames.
std::string FillMarkers(std::string answer, const std::string& reflected, const std::string& tail) {
    if (answer.find('~') != std::string::npos) {
        Reseed();
        const int32_t y = std::clamp(DrawOneTo(3), 1, 3);
        answer = kYesNoMaybe[static_cast<size_t>(y - 1)] + reflected;
    }
    const auto star = answer.find('*');
    if (star != std::string::npos) {
        const std::string words = StarWords(tail);
        const std::string after = star + 2 <= answer.size() ? answer.substr(star + 2) : std::string();
        answer = answer.substr(0, star) + words + after;
    }
    return answer;
}

// The name markers, each field given in the form `form` makes of it (as it stands for the
// caller, masked for the log).
std::string FillNames(std::string answer, std::string (*form)(const std::string&)) {
    for (size_t i = 0; i < kNameMarkers.size(); ++i) {
        const auto at = answer.find(kNameMarkers[i]);
        if (at != std::string::npos) answer.replace(at, 2, form(door::session.*kNameFields[i]));
    }
    return answer;
}

std::string AsGiven(const std::string& field) { return field; }

// randresp.txt: every line is one answer, used as it stands. Counted, then read again.
std::string RandomAnswer() {
    door::TextFile file;
    file.Open(kRandomFile);
    int32_t count = 0;
    std::string_view line;
    while (file.NextLine(line)) ++count;
    file.Close();
    if (count == 0) throw door::RuntimeFailure("randresp.txt holds no answer");
    Reseed();
    const int32_t k = std::clamp(DrawOneTo(count), 1, count);
    file.Open(kRandomFile);
    std::string answer;
    for (int32_t i = 0; i < k; ++i) answer = file.ReadLine();
    file.Close();
    return answer;
}

}  // namespace

void ResetResponses() { memory = ResponseMemory{}; }

// A cut length is drawn and the sentence is cut at the nearest blank at or before that many
// characters from its end; the leading part is kept with "...". Without such a blank the first
// word is kept (or, in a sentence without blanks, the characters up to the cut).
std::string ShortenReflection(const std::string& reflected) {
    if (reflected.size() <= kLongestReflection) return reflected;
    const auto length = static_cast<int32_t>(reflected.size());
    Reseed();
    const int32_t cut = std::clamp(DrawOneTo(length), 1, length);
    const auto last = static_cast<size_t>(length - cut);   // 1-based position to search from
    size_t keep = 0;
    for (size_t position = last; position >= 2; --position) {
        if (reflected[position - 1] == ' ') {
            keep = position - 1;
            break;
        }
    }
    if (keep == 0) {
        const auto firstBlank = reflected.find(' ');
        keep = (firstBlank != std::string::npos && firstBlank > 0) ? firstBlank : std::max<size_t>(last, 1);
    }
    return reflected.substr(0, keep) + "...";
}

std::string ChooseResponse(const std::string& line, const std::string& reflected) {
    ScanState scan;
    ScanKeywords(line, scan);
    const std::string marked = FillMarkers(PickKeywordAnswer(scan), reflected, KeywordTail(line));
    const std::string answer = FillNames(marked, AsGiven);

    if (answer.size() > 1) {
        const std::string logged = FillNames(marked, MaskedForLog);
        Reseed();
        const bool withReflection = DrawOneTo(8) == 1;
        memory.loggedAnswer = withReflection ? reflected + "  " + logged : logged;
        return withReflection ? reflected + "  " + answer : answer;
    }
    std::string result;
    if (scan.keywordMatched == 0) {
        const std::string sentence = ShortenReflection(reflected);
        const std::string random = RandomAnswer();
        Reseed();
        switch (DrawOneTo(3)) {
        case 1: result = sentence + "  " + random; break;
        case 2: result = random; break;
        default: result = sentence; break;
        }
    } else {
        result = reflected;
    }
    memory.loggedAnswer = result;
    return result;
}

const std::string& LoggedResponse() { return memory.loggedAnswer; }

}  // namespace chat
