// The drop-file reader: the input is DOOR.SYS (written as "door.sys", so that every run also
// goes through the file layer's case-blind name match), read by door::ReadDropFile into a
// session record that already holds values.
//
// Properties: the reader returns 0 or 1; on 1 no field of the record changed; on 0 the port
// number is a digit, the local flag follows it, the graphics flag is a flag, and the first and
// last names are capitalised (no capital after the first character).
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/dropfile.h"
#include "door/session.h"
#include "fuzz_support.h"

namespace {

// Every field of the record, so that two records can be compared whole.
std::string Fields(const door::DoorSession& s) {
    std::string out;
    auto text = [&out](const std::string& t) { out += std::to_string(t.size()) + ":" + t + "|"; };
    auto number = [&out](long long n) { out += std::to_string(n) + "|"; };
    text(s.dropFileDir); text(s.bbsName);
    number(s.comIrq); number(s.comBaseAddress); number(s.interfaceType);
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

bool Capitalised(const std::string& name) {
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') return false;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z') return false;
    }
    return true;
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
    const std::string before = Fields(s);

    const int16_t result = door::ReadDropFile();
    FUZZ_CHECK(result == 0 || result == 1, "ReadDropFile gave " + std::to_string(result));
    if (result == 1) {
        FUZZ_CHECK(Fields(s) == before, "a drop file that could not be read changed the record");
        return 0;
    }
    FUZZ_CHECK(s.comPort >= 0 && s.comPort <= 9, "port number " + std::to_string(s.comPort));
    FUZZ_CHECK(s.localMode == (s.comPort == 0 ? 1 : 0), "local flag does not follow the port");
    FUZZ_CHECK(s.ansiGraphics == 0 || s.ansiGraphics == 1, "graphics flag " + std::to_string(s.ansiGraphics));
    FUZZ_CHECK(Capitalised(s.firstName), "first name not capitalised: " + s.firstName);
    FUZZ_CHECK(s.lastName == "Kept" || Capitalised(s.lastName), "last name not capitalised: " + s.lastName);
    FUZZ_CHECK(s.dropFileDir == "." && s.bbsName == "Board" && s.sessionStart == 123 && s.entryClock == "14:05",
               "the drop file reader wrote a field that is not its own");
    return 0;
}
