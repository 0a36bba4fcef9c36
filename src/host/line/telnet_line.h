// A line with the telnet filter on it: what the caller sends is cleaned of telnet commands
// (and negotiation is answered), what the door sends has every 255 doubled.
#pragma once

#include <memory>

#include "host/line/telnet_filter.h"
#include "pc/backends.h"

namespace host {

class TelnetLine : public pc::Line {
public:
    // Sends the door's option offers on the wire at once.
    explicit TelnetLine(std::unique_ptr<pc::Line> wire);

    size_t Read(uint8_t* buffer, size_t capacity) override;
    // The filter keeps no data of its own: the wire's epoch is the line's.
    uint64_t InputEpoch() const override { return wire_->InputEpoch(); }
    void Write(const uint8_t* data, size_t length) override;
    void Flush() override { wire_->Flush(); }
    bool Carrier() override { return wire_->Carrier(); }
    bool ClearToSend() override { return wire_->ClearToSend(); }
    void Configure(const pc::LineSettings& settings) override { wire_->Configure(settings); }
    void SetModemLines(bool dtr, bool rts) override { wire_->SetModemLines(dtr, rts); }

private:
    void Send(const std::string& bytes);

    std::unique_ptr<pc::Line> wire_;
    TelnetFilter filter_;
};

}  // namespace host
