// The configuration reader and the door's start-up: the input is the configuration file and,
// after a "%%" line, DOOR.SYS (without one, a drop file for a caller on COM1 at 2400 bit/s).
// The door comes up as the program brings it up: door::ReadConfig, door::INITDOOR, the chat
// engine's lines 9 to 11, on a machine with a caller line on every serial device. Whatever
// interface, addresses, interrupt and channel the file names are opened against the models.
//
// Properties: start-up either completes or ends the program with exit code 0, within a minute
// of virtual time (the 5-second message waits run on the virtual clock); a completed start-up
// holds a known interface type; the cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/config.h"
#include "door/session.h"
#include "fuzz_support.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "support/session.h"

namespace {

// As the program's start-up: a run-time failure before the error trap is an orderly stop.
void BringUpDoor() {
    try {
        door::ReadConfig("VELORA.CFG");
        door::INITDOOR();
        door::ReadConfigLine(9, "Need Line 9.");
        door::ReadConfigLine(10, "Need Persona Name.");
        door::ReadConfigLine(11, "Need Typing Speed.");
        door::CloseConfig();
    } catch (const pc::RuntimeFailure& failure) {
        door::StartupFailure(failure.what(), 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> sections = fuzz::Sections(data, size, 2);
    fuzz::WriteScratchFile("velora.cfg", sections[0]);
    fuzz::WriteScratchFile("DOOR.SYS", sections.size() > 1 ? sections[1] : sim::RemoteDropFile());

    fuzz::MachineOptions options;
    options.withLine = true;
    fuzz::Machine machine(options);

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
        const int16_t type = door::session.interfaceType;
        FUZZ_CHECK(type >= 0 && type <= 2, "interface type " + std::to_string(type));
    }
    return 0;
}
