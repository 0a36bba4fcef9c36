// The configuration reader and the door's start-up: the input is the configuration file and,
// after a "%%" line, DOOR.SYS (without one, a drop file for a caller on COM1 at 2400 bit/s).
// The door comes up as the program brings it up: door::ReadConfig, door::INITDOOR, the chat
// engine's lines 9 to 11, on a machine with a caller line on every serial device. Whatever
// interface, addresses, interrupt and channel the file names are opened against the models.
//
// Properties: start-up either completes or ends the program with exit code 0, within a minute
// of virtual time (the 5-second message waits run on the virtual clock); the cursor stays on
// the screen. ReadConfig is checked against a reference built here from the file's lines (the
// number conversions are the door's own): a file that ends before line 5, 6, 7 or 8, or whose
// line 5 names no interface, stops with that line's message on the screen after a 5-second
// wait; a file of fewer than two lines stops too; any other file is read into exactly the fields
// the reference gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/config.h"
#include "door/files.h"
#include "door/numbers.h"
#include "door/session.h"
#include "fuzz_support.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "support/session.h"

namespace {

// The record as ReadConfig left it, when it returned.
std::optional<door::DoorSession> afterReadConfig;

// As the program's start-up: a run-time failure before the error trap is an orderly stop.
void BringUpDoor() {
    try {
        door::ReadConfig("VELORA.CFG");
        afterReadConfig = door::session;
        door::INITDOOR();
        door::HandOverChatEngineLines();
    } catch (const door::RuntimeFailure& failure) {
        door::StartupFailure(failure.what(), 0);
    }
}

// What ReadConfig makes of the lines: the fields it fills, or the stop and its message.
struct Reading {
    bool read = false;
    std::vector<std::string> message;   // the lines shown for a stop the rules word
    door::DoorSession fields;
};

Reading ReadByTheRules(const std::vector<std::string>& lines) {
    Reading r;
    if (lines.size() < 2) return r;   // a stop of the implementer's wording
    door::DoorSession& s = r.fields;
    s.dropFileDir = lines[0];
    s.bbsName = lines[1];
    size_t next = 2;
    if (next < lines.size()) s.comIrq = door::DecimalValue16(lines[next++]);
    if (next < lines.size()) s.comBaseAddress = door::HexValue16(lines[next++]);
    auto missing = [&](int line, const std::string& need) {
        r.message = {"Line " + std::to_string(line) + " of Configuration File is Invalid. " + need};
        return r;
    };
    if (next >= lines.size()) return missing(5, "Need COM Interface.");
    const std::string interface = lines[next++];
    const char letter = interface.empty() ? '\0' : interface[0];
    if (letter == 'S' || letter == 's') s.interfaceType = drivers::InterfaceType::Uart;
    else if (letter == 'D' || letter == 'd') s.interfaceType = drivers::InterfaceType::DigiBoard;
    else if (letter == 'I' || letter == 'i') s.interfaceType = drivers::InterfaceType::ExtendedBios;
    else {
        r.message = {"Line 5 of Configuration File is Invalid. Need Interface.",
                     "Must Be : STANDARD, DIGIBOARD, or INT14/EBIOS"};
        return r;
    }
    if (next >= lines.size()) return missing(6, "Need DigiBoard Memory Address.");
    s.digiWindowSegment = door::HexValue16(lines[next++]);
    if (next >= lines.size()) return missing(7, "Need DigiBoard I/O Port.");
    s.digiIoPort = door::HexValue16(lines[next++]);
    if (next >= lines.size()) return missing(8, "Need DigiBoard Channel #.");
    s.channelNumber = door::DecimalValue16(lines[next++]);
    r.read = true;
    return r;
}

std::string ConfigFields(const door::DoorSession& s) {
    return std::to_string(s.dropFileDir.size()) + ":" + s.dropFileDir + "|" + std::to_string(s.bbsName.size()) + ":" +
           s.bbsName + "|" + std::to_string(s.comIrq) + "|" + std::to_string(s.comBaseAddress) + "|" +
           std::to_string(int(s.interfaceType)) + "|" + std::to_string(s.digiWindowSegment) + "|" +
           std::to_string(s.digiIoPort) + "|" + std::to_string(s.channelNumber);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> sections = fuzz::Sections(data, size, 2);
    fuzz::WriteScratchFile("velora.cfg", sections[0]);
    fuzz::WriteScratchFile("DOOR.SYS", sections.size() > 1 ? sections[1] : sim::RemoteDropFile());

    fuzz::MachineOptions options;
    options.withLine = true;
    fuzz::Machine machine(options);

    afterReadConfig.reset();
    bool ended = false;
    try {
        BringUpDoor();
    } catch (const pc::ProgramEnd& end) {
        ended = true;
        FUZZ_CHECK(end.code == 0, "start-up ended with code " + std::to_string(end.code));
    } catch (const sim::TimeLimitReached& limit) {
        fuzz::Fail(__FILE__, __LINE__, "start-up never ends: " + limit.reason);
    }
    const pc::LocalMicros elapsed = machine.clock.Now() - machine.clock.Start();
    FUZZ_CHECK(elapsed <= sim::Seconds(60), "start-up took " + std::to_string(elapsed) + " us of virtual time");
    FUZZ_CHECK(fuzz::CursorOnScreen(pc::VideoScreen()), "cursor left the screen");
    if (!ended) {
        const auto type = int16_t(door::session.interfaceType);
        FUZZ_CHECK(type >= 0 && type <= 2, "interface type " + std::to_string(type));
    }

    const Reading expected = ReadByTheRules(fuzz::TextLines(sections[0]));
    if (expected.read) {
        FUZZ_CHECK(afterReadConfig.has_value(), "a configuration file the rules read did not get past ReadConfig");
        const std::string got = ConfigFields(*afterReadConfig);
        const std::string want = ConfigFields(expected.fields);
        FUZZ_CHECK(got == want, "ReadConfig filled\n  " + got + "\nwhere the rules give\n  " + want);
    } else {
        FUZZ_CHECK(ended && !afterReadConfig.has_value(), "a configuration file the rules stop at was read");
        for (const std::string& text : expected.message) {
            FUZZ_CHECK(sim::FindRow(pc::VideoScreen(), text) >= 0, "the screen does not show \"" + text + "\"");
        }
        if (!expected.message.empty()) {
            FUZZ_CHECK(elapsed >= sim::Seconds(5), "the message was not shown for 5 seconds");
        }
    }
    return 0;
}
