// A whole door session: chat::RunVelora on a machine with a caller on COM1, the standard
// configuration (typing speed 300, so that silence counts after 3 seconds) and persona files,
// and a timeline from the input. The input is a list of events, each a header byte: its top two
// bits say what happens, its low six bits (n) how much.
//   00  n bytes from the caller arrive now
//   01  the operator presses a key: row n of a table of hot-keys, editing keys and letters
//   10  n x 250 ms pass
//   11  n = 63: the carrier drops now; n = 62: clear-to-send drops for 15 seconds (longer
//       than the 10 seconds a byte waits for it); else n seconds pass
// The timeline stops at 3 minutes of virtual time; the caller then stays silent.
//
// Properties: every session ends with exit code 0, and it ends within six minutes of virtual
// time (three after the timeline's end) unless the operator's chat is still open (the door
// then rightly waits for the operator); the cursor is on the screen at the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chat/velora.h"
#include "door/session.h"
#include "fuzz_support.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "support/session.h"

namespace {

// Operator keys: the hot-keys first, then what the operator types in a chat. Key word 0 is
// left out: no terminal backend delivers it (the keyboard BIOS model cannot tell it from an
// empty buffer).
constexpr uint16_t kKeys[] = {
    sim::keys::F5,   sim::keys::F8,    sim::keys::F10,   sim::keys::CtrlF10, sim::keys::Home,
    sim::keys::End,  sim::keys::PgDn,  sim::keys::Up,    sim::keys::Down,    sim::keys::PgUp,
    sim::keys::F1,   sim::keys::F2,    sim::keys::F3,    sim::keys::F4,      sim::keys::F6,
    sim::keys::F7,   sim::keys::F9,    sim::keys::Left,  sim::keys::Right,   sim::keys::Enter,
    sim::keys::Escape, sim::keys::Backspace, 0x0F09,     0x3920,             0x1E61,
    0x1F73, 0x2064, 0x1265, 0x1372, 0x2E63, 0x1769, 0x1162, 0x1559, 0x3100 | 'n',
    0x0231, 0x342E, 0x352F, 0x5300, 0x00FF, 0x0003, 0x2D18,
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Every idle pass of the door costs real time, so the timeline is short: three minutes of
// events, and three more for the door to notice the silence and say goodbye.
constexpr pc::LocalMicros kTimelineEnd = sim::Minutes(3);
constexpr pc::LocalMicros kSessionLimit = kTimelineEnd + sim::Minutes(3);
constexpr pc::LocalMicros kClearToSendLow = sim::Seconds(15);

void WriteSessionFiles() {
    static bool written = false;
    if (written) return;
    sim::ConfigFile config;
    config.typingSpeed = "1000";
    sim::DropFile drop;
    drop.port = "COM1:";
    for (const auto& [name, bytes] : sim::StandardFiles(drop, config)) fuzz::WriteScratchFile(name, bytes);
    written = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteSessionFiles();
    fuzz::RemoveScratchFile("velora.log");
    fuzz::RemoveScratchFile("subject.txt");

    fuzz::MachineOptions options;
    options.withLine = true;
    options.timeLimit = kSessionLimit;
    fuzz::Machine machine(options);
    sim::ScriptedLine& line = *machine.line;
    sim::ScriptedTerminal& terminal = *machine.terminal;
    const pc::LocalMicros start = machine.clock.Start();

    fuzz::ByteReader in(data, size);
    pc::LocalMicros t = 0;
    while (!in.AtEnd() && t < kTimelineEnd) {
        const uint8_t header = in.Byte();
        const uint8_t n = header & 0x3F;
        switch (header >> 6) {
        case 0: line.AddInput(start + t, in.Bytes(n)); break;
        case 1: terminal.AddKey(start + t, kKeys[n % kKeyCount]); break;
        case 2: t += sim::Millis(250) * n; break;
        default:
            if (n == 63) line.HangUpAt(start + t);
            else if (n == 62) {
                // A modem that holds clear-to-send low for good makes every byte wait its full
                // time-out, so a session would last far longer than its timeline: it comes back.
                line.SetClearToSendAt(start + t, false);
                line.SetClearToSendAt(start + t + kClearToSendLow, true);
            }
            else t += sim::Seconds(n);
            break;
        }
    }

    int code = -1;
    bool timeLimit = false;
    std::string reason;
    try {
        code = chat::RunVelora("velora.cfg");
    } catch (const sim::TimeLimitReached& limit) {
        timeLimit = true;
        reason = limit.reason;
    }
    // VELORA_FUZZ_SHOW set: what the caller received and the screen, to look at an input.
    if (std::getenv("VELORA_FUZZ_SHOW") != nullptr) {
        std::fprintf(stderr, "--- caller received\n%s\n--- screen\n%s--- %lld s of virtual time, code %d\n",
                     line.Received().c_str(), sim::ScreenText(pc::VideoScreen()).c_str(),
                     static_cast<long long>((machine.clock.Now() - start) / sim::Seconds(1)), code);
    }
    if (timeLimit) {
        FUZZ_CHECK(door::session.chatActive != 0, "the session never ends: " + reason);
        return 0;
    }
    FUZZ_CHECK(code == 0, "the session ended with code " + std::to_string(code));
    FUZZ_CHECK(fuzz::CursorOnScreen(pc::VideoScreen()), "cursor left the screen");
    return 0;
}
