// What the door reads from an attached operator's socket: the input is the byte stream a
// client sends, cut into reads by the first byte (each read's length is taken from a cycle of
// sizes around the message header and a whole message).
//
// Properties: the same bytes give the same events whether they arrive whole or in reads;
// no key word is 0; once malformed the input stays malformed and gives nothing else; the
// reader never holds more than one partial message beyond what a read brought; a screen
// update the client would accept turns the screen into exactly what it says; a status
// question (`velora who`) in place of the Hello is seen however the bytes arrive and gives no
// event; a status the client accepts encodes back to the very same bytes.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/operator/operator_status.h"
#include "host/operator/operator_wire.h"

namespace {

using host::wire::ClientInput;

struct Event {
    ClientInput::Event kind;
    uint16_t key;
    bool started;
    bool operator==(const Event&) const = default;
};

void Drain(ClientInput& input, std::vector<Event>& events) {
    while (true) {
        uint16_t key = 0;
        bool started = false;
        const ClientInput::Event kind = input.Next(key, started);
        if (kind == ClientInput::Event::None) return;
        if (kind == ClientInput::Event::Malformed) {
            if (events.empty() || events.back().kind != kind) events.push_back({kind, 0, false});
            return;
        }
        FUZZ_CHECK(kind != ClientInput::Event::Key || key != 0, "a key word of 0 reached the door");
        events.push_back({kind, kind == ClientInput::Event::Key ? key : uint16_t(0), started});
    }
}

constexpr size_t kReadSizes[] = {1, 2, 3, 4, 7, 64, 4096, 9000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t cut = data[0];
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    ClientInput whole;
    std::vector<Event> wholeEvents;
    whole.Feed(stream, length);
    Drain(whole, wholeEvents);

    ClientInput split;
    std::vector<Event> splitEvents;
    size_t at = 0;
    for (size_t read = 0; at < length; ++read) {
        const size_t n = std::min(kReadSizes[(cut + read) % std::size(kReadSizes)], length - at);
        split.Feed(stream + at, n);
        at += n;
        Drain(split, splitEvents);
    }
    // A malformed stream is malformed however it arrives (what came before it is dropped in
    // one case and delivered in the other). Otherwise the events are the same, as long as the
    // whole read stayed within the pending limit that the drained reads never reach.
    const auto failed = [](const std::vector<Event>& events) {
        return !events.empty() && events.back().kind == ClientInput::Event::Malformed;
    };
    FUZZ_CHECK(failed(wholeEvents) == failed(splitEvents), "only one way of reading found the stream malformed");
    if (!failed(wholeEvents) && wholeEvents.size() < ClientInput::kMaxPending) {
        FUZZ_CHECK(wholeEvents == splitEvents, "events differ when the bytes arrive in pieces");
    }
    FUZZ_CHECK(whole.StatusAsked() == split.StatusAsked(), "a status question seen one way of reading only");
    FUZZ_CHECK(!whole.StatusAsked() || wholeEvents.empty(), "a status question was followed by events");
    if (failed(wholeEvents)) {
        uint16_t key = 0;
        bool started = false;
        whole.Feed(stream, length);
        FUZZ_CHECK(whole.Next(key, started) == ClientInput::Event::Malformed, "a malformed input recovered");
    }

    // The same bytes as a screen update on the client's side, its pen's colour the input's
    // last byte (so that characters typed at the cursor can be read).
    pc::ScreenState screen;
    const std::string payload(reinterpret_cast<const char*>(stream), length);
    host::wire::UpdatePen pen;
    if (length > 0) pen.attribute = stream[length - 1];
    pc::ScreenState updated = screen;
    host::wire::UpdatePen updatedPen = pen;
    if (host::wire::ApplyScreen(payload, updated, updatedPen)) {
        pc::ScreenState again = screen;
        host::wire::UpdatePen encoderPen = pen;
        host::wire::UpdatePen againPen = pen;
        host::wire::Reader reader;
        const std::string message = host::wire::EncodeScreen(&screen, updated, encoderPen);
        if (!message.empty()) {
            reader.Feed(reinterpret_cast<const uint8_t*>(message.data()), message.size());
            host::wire::Message decoded;
            FUZZ_CHECK(reader.Next(decoded) == host::wire::Reader::Result::Message, "an update did not frame");
            FUZZ_CHECK(host::wire::ApplyScreen(decoded.payload, again, againPen), "an encoded update was refused");
            FUZZ_CHECK(againPen.attribute == encoderPen.attribute, "the two sides' pens differ after an update");
            FUZZ_CHECK(again.cells == updated.cells && again.cursorRow == updated.cursorRow &&
                           again.cursorColumn == updated.cursorColumn,
                       "an update re-encoded gives another screen");
        }
    }

    // The same bytes as a status payload on `velora who`'s side.
    host::wire::DoorStatus status;
    if (host::wire::DecodeStatus(payload, status)) {
        const std::string message = host::wire::EncodeStatus(status);
        FUZZ_CHECK(message.substr(host::wire::kHeaderBytes) == payload, "a status re-encoded gives other bytes");
    }
    return 0;
}
