// Pronoun reflection: the caller's words played back with the pronouns turned around.
#include "chat/reflect.h"

#include <array>
#include <vector>

#include "chat/settings.h"
#include "door/ascii_case.h"
#include "door/control_bytes.h"
#include "door/files.h"

namespace chat {

namespace {

struct SwapRow {
    const char* word;          // upper case, whole word
    const char* replacement;
};

// "YOU" is decided by its place in the clause and in the line, so it has no row here.
constexpr std::array<SwapRow, 15> kSwapRows = {{
    {"I'LL", "You'll"},
    {"YOU'LL", "I'll"},
    {"YOURSELF", "myself"},
    {"MYSELF", "yourself"},
    {"HERE", "there"},
    {"THERE", "here"},
    {"MINE", "your's"},
    {"I'D", "you'd"},
    {"YOU'D", "I'd"},
    {"I", "you"},
    {"ME", "you"},
    {"I'M", "you're"},
    {"YOU'RE", "I'm"},
    {"YOUR", "my"},
    {"MY", "your"},
}};

struct FixUpRow {
    const char* key;           // upper case; null: the persona's name as configured
    const char* replacement;
};

// Repairs of the grammar the swap breaks, applied in order, each once; a row sees the results
// of the rows before it.
constexpr std::array<FixUpRow, 29> kFixUpRows = {{
    {"I ARE", "I am"},
    {"YOU AM", "you are"},
    {"FOR I", "for me"},
    {"ARE I", "am I"},
    {"ME ARE", "I am"},
    {"I WERE", "I was"},
    {"ME WERE", "I was"},
    {"WERE I", "was I"},
    {"DO ME", "do I"},
    {"IF ME", "if I"},
    {"NEED I", "need me"},
    {"AM I", "I am"},
    {"ARE ME", "I am"},
    {"ME HAVE", "I have"},
    {"THINK ME", "think I"},
    {"ELSE ME", "else I"},
    {"AND ME", "and I"},
    {"THEN ME", "then I"},
    {"YOU WAS", "you were"},
    {"AM YOU", "are you"},
    {"WHEN ME", "when I"},
    {"WILL ME", "I will"},
    {"CAN ME", "I can"},
    {"BUT ME", "but I"},
    {"SHOULD ME", "should I"},
    {nullptr, "from me"},
    {"I AMN'T", "I am not"},
    {"WOULD ME", "would I"},
    {"DID ME", "did I"},
}};

std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Replaces the first place where key stands in the upper-cased sentence; the cut has the key's
// length, so a key found inside a longer word cuts into that word.
void ReplaceFirst(std::string& sentence, const std::string& key, const std::string& replacement) {
    const auto at = door::AsciiUpper(sentence).find(key);
    if (at != std::string::npos) sentence.replace(at, key.size(), replacement);
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words(1);
    for (char ch : line) {
        if (ch == ' ') {
            words.emplace_back();
        } else {
            words.back() += ch;
        }
    }
    return words;
}

std::string SwapWord(const std::string& word, int32_t clauseWordCount, bool lastWord) {
    const std::string upper = door::AsciiUpper(word);
    if (upper == "YOU") return (clauseWordCount < 3 && !lastWord) ? "I" : "me";
    for (const SwapRow& row : kSwapRows) {
        if (upper == row.word) return row.replacement;
    }
    return word;
}

std::string SwapPronouns(const std::vector<std::string>& words) {
    std::string sentence;
    int32_t clauseWordCount = 0;
    for (size_t j = 0; j < words.size(); ++j) {
        std::string word = words[j];
        ++clauseWordCount;
        if (!word.empty() && word.back() == door::kEnter) word.pop_back();
        if (!word.empty() && (word.back() == '.' || word.back() == ',')) clauseWordCount = 0;
        if (!word.empty() && (word.back() == '.' || word.back() == '?' || word.back() == ',')) {
            word.pop_back();   // one mark only: "wait..." keeps two dots
        }
        sentence += ' ';
        sentence += SwapWord(word, clauseWordCount, j + 1 == words.size());
    }
    return sentence;
}

void ApplyFixUps(std::string& sentence) {
    for (const FixUpRow& row : kFixUpRows) {
        if (row.key != nullptr) {
            ReplaceFirst(sentence, row.key, row.replacement);
        } else if (!settings.personaName.empty()) {
            // The name as configured against the upper-cased sentence: it applies only to a
            // name without lower-case letters. An empty name would be found everywhere.
            ReplaceFirst(sentence, settings.personaName, row.replacement);
        }
    }
}

// A stray "I" after a preposition becomes "me". The list is read afresh on every call, so an
// edited file takes effect at the next answer.
void ApplyPrepositions(std::string& sentence) {
    door::TextFile file;
    file.Open("preposit.dat");
    while (!file.AtEnd()) {
        const std::string preposition = file.ReadLine();
        ReplaceFirst(sentence, preposition + " I", preposition + " me");
    }
    file.Close();
}

// Two blanks in a row become a sentence break; a reflection split in two keeps its second part.
std::string CleanUp(std::string sentence) {
    sentence = TrimBlanks(sentence);
    if (!sentence.empty()) sentence[0] = door::AsciiUpper(sentence[0]);
    const auto doubleBlank = sentence.find("  ");
    if (doubleBlank != std::string::npos) {
        std::string rest = sentence.substr(doubleBlank + 2);
        if (!rest.empty()) rest[0] = door::AsciiUpper(rest[0]);
        sentence = sentence.substr(0, doubleBlank) + ".  " + rest;
    }
    const auto stop = sentence.find(". ");
    if (stop != std::string::npos) sentence = TrimBlanks(sentence.substr(stop + 2));
    return sentence;
}

}  // namespace

std::string ReflectLine(const std::string& line) {
    const bool endsWithStop = line.size() >= 2 && line[line.size() - 2] == '.';
    std::string sentence = SwapPronouns(SplitWords(line));
    ApplyFixUps(sentence);
    ApplyPrepositions(sentence);
    sentence += endsWithStop ? "?" : ".";
    return CleanUp(sentence);
}

}  // namespace chat
