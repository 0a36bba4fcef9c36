// The telnet filter on a line (see telnet_line.h).
#include "host/line/telnet_line.h"

#include <cstring>
#include <string>

namespace host {

TelnetLine::TelnetLine(std::unique_ptr<pc::Line> wire) : wire_(std::move(wire)) {
    Send(filter_.Start());
    wire_->Flush();
}

void TelnetLine::Send(const std::string& bytes) {
    if (!bytes.empty()) wire_->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

size_t TelnetLine::Read(uint8_t* buffer, size_t capacity) {
    // The filter never makes more data than it is given, so a read of the room left in wire
    // bytes fits the buffer. The wire is read until the data fills the buffer or a read comes
    // back short (the wire is empty): commands among the bytes must not make a short count
    // that looks like an empty line while data still waits behind them.
    std::string data;
    std::string reply;
    while (data.size() < capacity) {
        const size_t room = capacity - data.size();
        const size_t got = wire_->Read(buffer, room);
        if (got == 0) break;
        filter_.Receive(buffer, got, data, reply);
        if (got < room) break;
    }
    // An answer to the peer's negotiation goes out now: no device flushes what it did not send.
    if (!reply.empty()) {
        Send(reply);
        wire_->Flush();
    }
    std::memcpy(buffer, data.data(), data.size());
    return data.size();
}

void TelnetLine::Write(const uint8_t* data, size_t length) {
    std::string wire;
    wire.reserve(length + 8);
    TelnetFilter::Encode(data, length, wire);
    Send(wire);
}

}  // namespace host
