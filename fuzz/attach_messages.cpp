// What `velora attach` reads from whatever listens at the socket's path: the input is the byte
// stream a door (or an impostor) sends; its first byte gives the F5 presses the operator made
// (low 3 bits) and how the stream is cut into reads (the rest).
//
// Properties: the same bytes give the same events, texts and screen whether they arrive whole
// or in reads; no text to be shown holds a byte outside printable ASCII, nor is longer than
// the limit; no more shells are taken than F5 presses; after a refusal, a goodbye or a
// malformed message nothing more is taken; the cursor is always on the screen. A stream that
// does not open with the door's Greeting gives nothing but Malformed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/operator/door_input.h"

namespace {

using host::wire::DoorInput;

struct Seen {
    std::vector<DoorInput::Event> events;
    std::vector<std::string> texts;
    std::vector<std::string> directories;
};

bool Ends(DoorInput::Event event) {
    return event == DoorInput::Event::Refused || event == DoorInput::Event::Goodbye ||
           event == DoorInput::Event::Malformed;
}

void Drain(DoorInput& input, Seen& seen) {
    for (DoorInput::Event event; (event = input.Next()) != DoorInput::Event::None;) {
        FUZZ_CHECK(seen.events.empty() || !Ends(seen.events.back()), "an event after the door's last word");
        seen.events.push_back(event);
        if (Ends(event)) {
            const std::string& text = input.text();
            FUZZ_CHECK(text.size() <= host::wire::kMaxShownText, "a text longer than the limit");
            for (const char c : text) {
                FUZZ_CHECK(uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F, "a byte outside printable ASCII in a text");
            }
            seen.texts.push_back(text);
        }
        if (event == DoorInput::Event::RunShell) seen.directories.push_back(input.directory());
        const pc::ScreenState& screen = input.screen();
        FUZZ_CHECK(screen.cursorRow >= 0 && screen.cursorRow < pc::kScreenRows && screen.cursorColumn >= 0 &&
                       screen.cursorColumn < pc::kScreenColumns,
                   "the cursor left the screen");
    }
}

constexpr size_t kReadSizes[] = {1, 2, 3, 5, 8, 512, 8192, 9000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t presses = data[0] & 7;
    const size_t cut = data[0] >> 3;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    DoorInput whole;
    Seen wholeSeen;
    for (size_t i = 0; i < presses; ++i) whole.ShellKeySent();
    whole.Feed(stream, length);
    Drain(whole, wholeSeen);

    DoorInput split;
    Seen splitSeen;
    for (size_t i = 0; i < presses; ++i) split.ShellKeySent();
    size_t at = 0;
    for (size_t read = 0; at < length; ++read) {
        const size_t n = std::min(kReadSizes[(cut + read) % std::size(kReadSizes)], length - at);
        split.Feed(stream + at, n);
        at += n;
        Drain(split, splitSeen);
    }

    FUZZ_CHECK(wholeSeen.events == splitSeen.events, "events differ when the bytes arrive in pieces");
    FUZZ_CHECK(wholeSeen.texts == splitSeen.texts, "texts differ when the bytes arrive in pieces");
    FUZZ_CHECK(wholeSeen.directories == splitSeen.directories, "shell requests differ when the bytes arrive in pieces");
    FUZZ_CHECK(whole.screen().cells == split.screen().cells, "the screen differs when the bytes arrive in pieces");
    const std::string greeting = host::wire::EncodeGreeting();
    const bool greets = length >= greeting.size() && std::equal(greeting.begin(), greeting.end(), stream);
    FUZZ_CHECK(greets || wholeSeen.events.empty() || wholeSeen.events == std::vector{DoorInput::Event::Malformed},
               "a stream without the Greeting gave more than Malformed");
    const auto shells = std::count(wholeSeen.events.begin(), wholeSeen.events.end(), DoorInput::Event::RunShell);
    FUZZ_CHECK(size_t(shells) <= presses, "more shells than F5 presses");
    return 0;
}
