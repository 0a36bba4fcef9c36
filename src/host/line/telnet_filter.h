// The telnet filter: a state machine between a telnet stream and the door's plain bytes. It
// offers the door's options (the door echoes; suppress go-ahead; binary), answers the peer's
// negotiation, strips every command from what arrives, turns CR LF and CR NUL into CR, and
// doubles byte 255 on the way out. It does no I/O: it is fed bytes and hands back bytes, so a
// sequence split across reads continues where the last read stopped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

namespace telnet {
constexpr uint8_t SE = 240;     // end of subnegotiation
constexpr uint8_t NOP = 241;
constexpr uint8_t SB = 250;     // start of subnegotiation
constexpr uint8_t WILL = 251;
constexpr uint8_t WONT = 252;
constexpr uint8_t DO = 253;
constexpr uint8_t DONT = 254;
constexpr uint8_t IAC = 255;    // interpret as command

constexpr uint8_t OPT_BINARY = 0;
constexpr uint8_t OPT_ECHO = 1;
constexpr uint8_t OPT_SGA = 3;  // suppress go-ahead
}  // namespace telnet

class TelnetFilter {
public:
    TelnetFilter();

    // What the door sends first: its offers and requests.
    std::string Start();

    // Takes bytes that arrived. The caller's data is appended to `data` (never more bytes than
    // came in), answers to the peer's negotiation to `reply`.
    void Receive(const uint8_t* in, size_t length, std::string& data, std::string& reply);

    // Appends the door's bytes for the wire to `out`, every 255 doubled.
    static void Encode(const uint8_t* in, size_t length, std::string& out);

    // Whether an option is on for the door's side (WILL) or the peer's side (DO).
    bool LocalEnabled(uint8_t option) const { return local_[option].enabled; }
    bool RemoteEnabled(uint8_t option) const { return remote_[option].enabled; }

private:
    enum class State { Data, Command, Option, Sub, SubCommand };

    // One side of one option: on or off, and whether we asked for a change and await the answer.
    struct OptionState {
        bool enabled = false;
        bool asked = false;
    };

    void Command(uint8_t verb, uint8_t option, std::string& reply);
    void Data(uint8_t byte, std::string& data);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    bool afterCr_ = false;
    std::array<OptionState, 256> local_{};
    std::array<OptionState, 256> remote_{};
};

}  // namespace host
