// The drop file DOOR.SYS: read once at start-up into the session record.

#include "door/dropfile.h"

#include "door/ascii_case.h"
#include "door/files.h"
#include "door/numbers.h"
#include "door/session.h"

namespace door {
namespace {

constexpr int kLastLine = 52;

// Line 10: the full name, split at its first space.
void SplitName(DoorSession& s, const std::string& line) {
    s.userName = line;
    size_t space = line.find(' ');
    if (space == std::string::npos) {
        s.firstName = line;   // lastName keeps its value
        return;
    }
    s.firstName = line.substr(0, space);
    s.lastName = Capitalise(line.substr(space + 1));
}

// The lines stored as they are or as a plain number: one row each, one target filled.
struct PlainField {
    int line;
    std::string DoorSession::*text;
    int16_t DoorSession::*number16;
    int32_t DoorSession::*number32;
};

constexpr PlainField kPlainFields[] = {
    {2, nullptr, nullptr, &DoorSession::connectRate},
    {4, nullptr, &DoorSession::nodeNumber, nullptr},
    {11, &DoorSession::callerCity, nullptr, nullptr},
    {12, &DoorSession::homePhone, nullptr, nullptr},
    {13, &DoorSession::workPhone, nullptr, nullptr},
    {15, nullptr, &DoorSession::securityLevel, nullptr},
    {16, nullptr, nullptr, &DoorSession::timesOn},
    {17, &DoorSession::lastCallDate, nullptr, nullptr},
    {19, nullptr, &DoorSession::minutesRemaining, nullptr},
    {21, nullptr, &DoorSession::pageLength, nullptr},
    {25, &DoorSession::expirationDate, nullptr, nullptr},
    {28, nullptr, nullptr, &DoorSession::uploads},
    {29, nullptr, nullptr, &DoorSession::downloads},
    {35, &DoorSession::sysopName, nullptr, nullptr},
};

// Stores one of the required lines 1 to 35 in the record; lines without a field are ignored.
void StoreLine(DoorSession& s, int number, const std::string& line) {
    switch (number) {
        case 1: s.comPort = DropFilePortNumber(line); return;
        case 5: s.portRate = DropFilePortRate(line, s.connectRate); return;
        case 10: SplitName(s, line); return;
        case 14: s.password = TrimField(line); return;
        case 20: s.ansiGraphics = DropFileAnsiGraphics(line) ? 1 : 0; return;
        default: break;
    }
    for (const PlainField& field : kPlainFields) {
        if (field.line != number) continue;
        if (field.text) s.*field.text = line;
        if (field.number16) s.*field.number16 = DecimalValue16(line);
        if (field.number32) s.*field.number32 = DecimalValue32(line);
    }
}

// Reads the file into the record; false when it cannot be read through line 35.
bool ReadInto(DoorSession& s, const std::string& path) {
    TextFile file;
    file.Open(path);
    for (int number = 1; number <= kDropFileRequiredLines; ++number) {
        // A file that ends before line 35 counts as one that cannot be read.
        if (file.AtEnd()) return false;
        StoreLine(s, number, file.ReadLine());
    }
    // Lines 36 to 52 are optional and none of them is stored. Line 40 is the BBS's
    // record-locking flag, not a node number: WWIV writes "N" there on every node, so it must
    // not clear the node number that line 4 gives.
    for (int number = kDropFileRequiredLines + 1; number <= kLastLine && !file.AtEnd(); ++number) {
        file.ReadLine();
    }
    file.Close();
    return true;
}

}  // namespace

std::string DropFilePath() { return session.dropFileDir + "\\DOOR.SYS"; }

int16_t ReadDropFile() {
    // No separator is added or removed: an empty directory gives the root of the current drive.
    const std::string path = DropFilePath();
    if (ACCESS(path) != 0) return 1;
    // Read into a copy, so that a file that cannot be read changes no field.
    DoorSession s = session;
    try {
        if (!ReadInto(s, path)) return 1;
    } catch (const RuntimeFailure&) {
        return 1;
    }
    if (s.firstName == "SYSOP") s.firstName = TrimField(s.sysopName);
    s.firstName = Capitalise(s.firstName);
    if (s.comPort == 0 && s.host.portZeroOnCallerLine) s.comPort = 1;
    s.localMode = s.comPort == 0 ? 1 : 0;
    session = s;
    return 0;
}

int16_t DropFilePortNumber(const std::string& line) {
    if (line.size() < 4) return 0;
    unsigned char c = line[3];
    return (c >= '0' && c <= '9') ? int16_t(c - '0') : int16_t(0);
}

RateChoice DropFileRateChoice(const std::string& line) {
    if (!line.empty() && line[0] == 'N') return RateChoice::ConnectRate;
    if (!line.empty() && line[0] == 'Y') return RateChoice::Rate19200;
    return RateChoice::Number;
}

int32_t DropFilePortRate(const std::string& line, int32_t connectRate) {
    switch (DropFileRateChoice(line)) {
        case RateChoice::ConnectRate: return connectRate;
        case RateChoice::Rate19200: return 19200;
        case RateChoice::Number: break;
    }
    return DecimalValue32(line);
}

bool DropFileAnsiGraphics(const std::string& line) { return line == "GR"; }

std::string TrimField(const std::string& text) {
    std::string copy = text;
    if (!copy.empty() && copy.back() == '\0') copy.back() = ' ';
    size_t end = copy.find_last_not_of(' ');
    copy.erase(end == std::string::npos ? 0 : end + 1);
    return copy;
}

std::string Capitalise(const std::string& text) {
    std::string result = AsciiLower(text);
    if (!result.empty()) result[0] = AsciiUpper(result[0]);
    return result;
}

}  // namespace door
