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
    // The filter never makes more data than it is given, so a read of `capacity` wire bytes
    // fits the buffer. A read that held only commands is followed by another, so that data
    // behind them is not left waiting for the next look.
    std::string data;
    std::string reply;
    while (capacity > 0) {
        const size_t got = wire_->Read(buffer, capacity);
        if (got == 0) break;
        filter_.Receive(buffer, got, data, reply);
        if (!data.empty()) break;
    }
    Send(reply);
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
