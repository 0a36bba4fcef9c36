// The drop-file reader: the input is DOOR.SYS (written as "door.sys", so that every run also
// goes through the file layer's case-blind name match), read by door::ReadDropFile into a
// session record that already holds values.
//
// Properties: the reader returns 0 or 1; on 1 no field of the record changed; a file of 35
// lines or more is read (result 0), a shorter one is not (result 1). A file that is read fills
// every field as the drop-file rules say, checked against a reference built here from the
// file's lines (the number conversions are the door's own, door::DecimalValue16 and 32), and
// writes no field that is not the reader's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/dropfile.h"
#include "door/numbers.h"
#include "door/session.h"
#include "fuzz_support.h"

namespace {

// Every field of the record, so that two records can be compared whole.
std::string Fields(const door::DoorSession& s) {
    std::string out;
    auto text = [&out](const std::string& t) { out += std::to_string(t.size()) + ":" + t + "|"; };
    auto number = [&out](long long n) { out += std::to_string(n) + "|"; };
    text(s.dropFileDir); text(s.bbsName);
    number(s.comIrq); number(s.comBaseAddress); number(int(s.interfaceType));
    number(s.digiWindowSegment); number(s.digiIoPort); number(s.channelNumber);
    number(s.comPort); number(s.connectRate); number(s.nodeNumber); number(s.portRate);
    text(s.userName); text(s.firstName); text(s.lastName); text(s.callerCity);
    text(s.homePhone); text(s.workPhone); text(s.password);
    number(s.securityLevel); number(s.timesOn); text(s.lastCallDate); number(s.minutesRemaining);
    number(s.ansiGraphics); number(s.pageLength); text(s.expirationDate);
    number(s.uploads); number(s.downloads); text(s.sysopName); number(s.localMode);
    number(s.keepLowerCase); number(s.sessionStart); number(s.timeAdjustMinutes);
    number(s.minutesLeft); number(s.fiveMinuteWarning); text(s.entryClock); text(s.statusClock);
    number(s.clockShown); number(s.chatActive); number(s.chatWrapWidth); number(s.chatColumn);
    text(s.chatWord); number(s.chatWordPos);
    text(s.expiredText); text(s.warningText); text(s.clearScreenText);
    return out;
}

// All letters A to Z to a to z, then a first letter a to z to its capital.
std::string Capitalised(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// A final NUL becomes a blank, then trailing blanks go.
std::string Trimmed(std::string text) {
    if (!text.empty() && text.back() == '\0') text.back() = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The record a reader following the drop-file rules makes of the lines (35 or more).
door::DoorSession Expected(door::DoorSession s, const std::vector<std::string>& lines) {
    auto line = [&lines](int number) { return lines[size_t(number - 1)]; };
    const std::string port = line(1);
    s.comPort = (port.size() >= 4 && port[3] >= '0' && port[3] <= '9') ? int16_t(port[3] - '0') : int16_t(0);
    s.connectRate = door::DecimalValue32(line(2));
    s.nodeNumber = door::DecimalValue16(line(4));
    const std::string locked = line(5);
    s.portRate = !locked.empty() && locked[0] == 'N'   ? s.connectRate
                 : !locked.empty() && locked[0] == 'Y' ? 19200
                                                       : door::DecimalValue32(locked);
    s.userName = line(10);
    const size_t space = s.userName.find(' ');
    if (space == std::string::npos) {
        s.firstName = s.userName;
    } else {
        s.firstName = s.userName.substr(0, space);
        s.lastName = Capitalised(s.userName.substr(space + 1));
    }
    s.callerCity = line(11);
    s.homePhone = line(12);
    s.workPhone = line(13);
    s.password = Trimmed(line(14));
    s.securityLevel = door::DecimalValue16(line(15));
    s.timesOn = door::DecimalValue32(line(16));
    s.lastCallDate = line(17);
    s.minutesRemaining = door::DecimalValue16(line(19));
    s.ansiGraphics = line(20) == "GR" ? 1 : 0;
    s.pageLength = door::DecimalValue16(line(21));
    s.expirationDate = line(25);
    s.uploads = door::DecimalValue32(line(28));
    s.downloads = door::DecimalValue32(line(29));
    s.sysopName = line(35);
    // Lines 36 to 52 are read past: line 40 (the record-locking flag) leaves the node alone.
    if (s.firstName == "SYSOP") s.firstName = Trimmed(s.sysopName);
    s.firstName = Capitalised(s.firstName);
    s.localMode = s.comPort == 0 ? 1 : 0;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteScratchFile("door.sys", std::string(reinterpret_cast<const char*>(data), size));
    fuzz::Machine machine;

    door::DoorSession& s = door::session;
    // Values that a reader which stores what it should not would overwrite.
    s.dropFileDir = ".";
    s.bbsName = "Board";
    s.lastName = "Kept";
    s.nodeNumber = 77;
    s.localMode = 1;
    s.sessionStart = 123;
    s.entryClock = "14:05";
    const door::DoorSession before = s;
    const std::vector<std::string> lines = fuzz::TextLines(std::string(reinterpret_cast<const char*>(data), size));

    const int16_t result = door::ReadDropFile();
    FUZZ_CHECK(result == 0 || result == 1, "ReadDropFile gave " + std::to_string(result));
    if (result == 1) {
        FUZZ_CHECK(lines.size() < 35, "a drop file of " + std::to_string(lines.size()) + " lines was not read");
        FUZZ_CHECK(Fields(s) == Fields(before), "a drop file that could not be read changed the record");
        return 0;
    }
    FUZZ_CHECK(lines.size() >= 35, "a drop file of " + std::to_string(lines.size()) + " lines was read");
    const std::string expected = Fields(Expected(before, lines));
    const std::string got = Fields(s);
    FUZZ_CHECK(got == expected, "the record differs from the drop-file rules:\n  got      " + got + "\n  expected " + expected);
    return 0;
}
