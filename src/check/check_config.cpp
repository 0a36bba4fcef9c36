// The configuration file: eleven lines, read the way the door reads them, and the values the
// door would take from them differently from what they seem to say.
#include "door/config.h"
#include <filesystem>

#include "chat/typing.h"
#include "door/doorio.h"
#include "door/numbers.h"
#include "check/check_parts.h"

namespace check {
namespace {

namespace fs = std::filesystem;

constexpr int kConfigLines = 11;

// What each line holds; the need the door names when the file ends before it is the door's own.
struct ConfigLine {
    int line;
    const char* holds;
};

constexpr ConfigLine kConfigLineTable[kConfigLines] = {
    {1, "the directory that holds DOOR.SYS (for example C:\\BBS\\NODE1)"},
    {2, "the BBS's name"},
    {3, "the IRQ of a COM3 or COM4 port (0 when not used)"},
    {4, "the base address of a COM3 or COM4 port in hexadecimal (0 when not used)"},
    {5, "the interface: STANDARD, DIGIBOARD or INT14/EBIOS"},
    {6, "the DigiBoard memory window in hexadecimal (for example D000)"},
    {7, "the DigiBoard I/O port in hexadecimal (for example 320)"},
    {8, "the DigiBoard channel or BIOS serial port number (for example 1)"},
    {9, "any text (the door ignores it, but the line must be there)"},
    {10, "the persona's name"},
    {11, "the typing speed (for example 3000)"},
};

// The numeric lines: which value the door takes from them, and an example of a good one.
struct NumberLine {
    int line;
    bool hexadecimal;
    const char* field;
    const char* example;
};

constexpr NumberLine kNumberLines[] = {
    {3, false, "the IRQ of COM3 or COM4", "4"},
    {4, true, "the base address of COM3 or COM4", "3E8"},
    {6, true, "the DigiBoard memory window", "D000"},
    {7, true, "the DigiBoard I/O port", "320"},
    {8, false, "the DigiBoard channel or BIOS port number", "1"},
};

// Silence shorter than this many loop passes (10 ms each) would end a chat within seconds.
constexpr int32_t kShortestSilence = 100;
// One pause of the persona's typing holds up the operator's keys, F8 included, for as long as
// it lasts; longer than this is felt as a door that does not answer.
constexpr int64_t kLongestPauseMicros = 5'000'000;
// The highest typing speed whose longest pause stays within kLongestPauseMicros: the pause
// before a typo is rubbed out lasts up to typing speed steps.
constexpr int32_t kHighestTypingSpeed = int32_t(kLongestPauseMicros / door::kDelayStepMicros);

// Microseconds as seconds, with no more decimals than they need ("250", "5.0001").
std::string SecondsText(int64_t micros) {
    std::string text = std::to_string(micros / 1'000'000);
    int64_t fraction = micros % 1'000'000;
    if (fraction == 0) return text;
    std::string decimals = std::to_string(1'000'000 + fraction).substr(1);
    while (decimals.back() == '0') decimals.pop_back();
    return text + "." + decimals;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool OnlyBlanksFrom(const std::string& text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (!IsBlank(text[i])) return false;
    }
    return true;
}

// The digits of the leading run after its leading zeros: more than 4 need more than 16 bits.
size_t SignificantDigits(const std::string& line, size_t digits) {
    size_t first = 0;
    while (first < digits && line[first] == '0') ++first;
    return digits - first;
}

std::string HexText(uint32_t value) {
    const char* digits = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// A line as the subject of a finding.
std::string Described(const std::string& line) {
    if (line.empty()) return "the empty line";
    if (IsBlank(line[0])) return Quote(line) + " (it begins with a blank)";
    return Quote(line);
}

void CheckLength(const Config& config, Findings& findings) {
    const int count = int(config.lines.size());
    if (count >= kConfigLines) return;
    const int missing = count + 1;
    // Lines 3 and 4 may be left out as far as the door is concerned; it then misses line 5.
    int stop = missing;
    while (stop < kConfigLines && door::ConfigLineNeed(stop).empty()) ++stop;
    std::string text = count == 0 ? "the file is empty" : "the file ends after line " + std::to_string(count);
    text += "; the door stops at start-up with \"Line " + std::to_string(stop) +
            " of Configuration File is Invalid. " + door::ConfigLineNeed(stop) + "\"; add line " + std::to_string(missing) + ", " +
            kConfigLineTable[missing - 1].holds;
    if (missing + 1 == kConfigLines) text += ", and line 11 after it";
    else if (missing < kConfigLines) text += ", and lines " + std::to_string(missing + 1) + " to 11 after it";
    findings.push_back({config.shown, missing, text});
}

void CheckInterface(const Config& config, Findings& findings) {
    if (!config.HasLine(5)) return;
    const std::string& line = config.Line(5);
    if (door::InterfaceTypeOf(line)) return;
    findings.push_back({config.shown, 5,
                        Described(line) +
                            " names no interface (the first letter must be S, D or I); the door stops at "
                            "start-up with \"Line 5 of Configuration File is Invalid. Need Interface.\"; write "
                            "STANDARD, DIGIBOARD or INT14/EBIOS"});
}

void CheckHexadecimal(const Config& config, const NumberLine& row, Findings& findings) {
    const std::string& line = config.Line(row.line);
    const std::string fix = std::string("; write the hexadecimal digits alone, without prefix or suffix (for example ") +
                            row.example + ")";
    size_t digits = 0;
    while (digits < line.size() && IsHexDigit(line[digits])) ++digits;
    const uint16_t value = door::HexValue16(line);
    std::string text;
    if (digits == 0) {
        text = Described(line) + " does not begin with a hexadecimal digit; the door reads 0 as ";
    } else if (!OnlyBlanksFrom(line, digits)) {
        text = Quote(line) + " holds more than hexadecimal digits; the door reads " + HexText(value) + " as ";
    } else if (SignificantDigits(line, digits) > 4) {
        text = Quote(line) + " needs more than 16 bits; the door reads FFFF as ";
    } else {
        return;
    }
    findings.push_back({config.shown, row.line, text + row.field + fix});
}

void CheckDecimal(const Config& config, const NumberLine& row, Findings& findings) {
    const std::string& line = config.Line(row.line);
    const std::string fix = std::string("; write a decimal number (for example ") + row.example + ")";
    if (!door::HoldsDecimalNumber(line)) {
        findings.push_back({config.shown, row.line,
                            Described(line) + " is not a number; the door reads 0 as " + row.field + fix});
        return;
    }
    const int32_t wide = door::DecimalValue32(line);
    const int16_t value = door::DecimalValue16(line);
    if (wide != value) {
        findings.push_back({config.shown, row.line,
                            Quote(line) + " does not fit 16 bits; the door reads " + std::to_string(value) + " as " +
                                row.field + fix});
    }
}

void CheckTypingSpeed(const Config& config, Findings& findings) {
    if (!config.HasLine(11)) return;
    const std::string& line = config.Line(11);
    const std::string fix = "; write a positive number (3000 nudges a silent caller after about 30 seconds)";
    if (!door::HoldsDecimalNumber(line)) {
        findings.push_back({config.shown, 11,
                            Described(line) +
                                " is not a number; the door reads a typing speed of 0: the persona types without "
                                "pauses and never nudges a silent caller" + fix});
        return;
    }
    const int32_t speed = door::DecimalValue32(line);
    if (speed <= 0) {
        findings.push_back({config.shown, 11,
                            "typing speed " + std::to_string(speed) +
                                " is not positive; the persona types without pauses and never nudges a silent "
                                "caller" + fix});
    } else if (speed < kShortestSilence) {
        // One silent pass of the conversation loop lasts 10 ms.
        const std::string after = std::to_string(speed * 10) + " ms";
        findings.push_back({config.shown, 11,
                            "typing speed " + std::to_string(speed) + " is a silence of only " + after +
                                ": the persona nudges a caller who pauses that long and ends the chat after three "
                                "such pauses" + fix});
    } else if (const int64_t longest = chat::LongestPauseSteps(speed) * door::kDelayStepMicros;
               longest > kLongestPauseMicros) {
        findings.push_back({config.shown, 11,
                            "typing speed " + std::to_string(speed) + " makes one pause of the persona's typing last up to " +
                                SecondsText(longest) +
                                " seconds (before it rubs out a typo), and the operator's keys, F8 included, wait "
                                "until the pause is over; write at most " + std::to_string(kHighestTypingSpeed) +
                                " (3000 nudges a silent caller after about 30 seconds)"});
    }
}

}  // namespace

Config CheckConfig(const std::string& configPath, const Place& place, Findings& findings) {
    Config config;
    config.shown = configPath.empty() ? "(no configuration path)" : configPath;
    // The door drops leading blanks and upper-cases the path; the path layer then finds it
    // without regard to case.
    const size_t start = configPath.find_first_not_of(' ');
    const std::string doorPath = start == std::string::npos ? std::string() : Upper(configPath.substr(start));
    const std::string found = doorPath.empty() ? std::string() : place.Resolve(doorPath);
    const TextLines text = found.empty() ? TextLines{} : ReadTextLines(found);
    if (!text.readable) {
        const std::string what = text.notRegular.empty() ? "" : text.notRegular + ", not a regular file: ";
        findings.push_back({config.shown, 0,
                            what + "the door cannot read it and stops at start-up with \"Could Not Read " + doorPath +
                                "\"; give the path of a readable configuration file"});
        return config;
    }
    std::error_code error;
    const fs::path given = fs::path(place.doorDirectory) / configPath;
    if (fs::exists(given, error) && !fs::equivalent(given, found, error)) {
        findings.push_back({config.shown, 0,
                            "the door upper-cases the path and reads " + place.Shown(found) +
                                " instead; rename one of the two files, whose names differ only in case"});
    }
    config.readable = true;
    config.lines = text.lines;
    CheckBytes(config.shown, text, false, findings);
    CheckLength(config, findings);
    CheckInterface(config, findings);
    for (const NumberLine& row : kNumberLines) {
        if (!config.HasLine(row.line)) continue;
        if (row.hexadecimal) CheckHexadecimal(config, row, findings);
        else CheckDecimal(config, row, findings);
    }
    CheckTypingSpeed(config, findings);
    return config;
}

}  // namespace check
