// The telnet filter's state machine (see telnet_filter.h).
#include "host/line/telnet_filter.h"

namespace host {

using namespace telnet;

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;

// The options the door takes part in: whether it will do the option itself (it echoes, it
// sends no go-ahead, it sends any byte) and whether it asks the peer to do it.
struct OptionPolicy {
    uint8_t option;
    bool local;
    bool remote;
};

constexpr OptionPolicy kPolicies[] = {
    {OPT_ECHO, true, false},
    {OPT_SGA, true, true},
    {OPT_BINARY, true, true},
};

const OptionPolicy* PolicyFor(uint8_t option) {
    for (const OptionPolicy& policy : kPolicies) {
        if (policy.option == option) return &policy;
    }
    return nullptr;
}

void Put(std::string& out, uint8_t verb, uint8_t option) {
    out.push_back(static_cast<char>(IAC));
    out.push_back(static_cast<char>(verb));
    out.push_back(static_cast<char>(option));
}

}  // namespace

TelnetFilter::TelnetFilter() = default;

std::string TelnetFilter::Start() {
    std::string out;
    for (const OptionPolicy& policy : kPolicies) {
        if (policy.local && !local_[policy.option].enabled) {
            local_[policy.option].asked = true;
            Put(out, WILL, policy.option);
        }
        if (policy.remote && !remote_[policy.option].enabled) {
            remote_[policy.option].asked = true;
            Put(out, DO, policy.option);
        }
    }
    return out;
}

// Answers one negotiation. An answer goes out only when the option's state changes and the
// change was the peer's request: the acknowledgement of our own request, or a request for the
// state the option is already in, is not answered, so two parties never loop.
void TelnetFilter::Command(uint8_t verb, uint8_t option, std::string& reply) {
    const OptionPolicy* policy = PolicyFor(option);
    const bool forLocal = verb == DO || verb == DONT;
    const bool wantsOn = verb == DO || verb == WILL;
    const bool acceptable = policy != nullptr && (forLocal ? policy->local : policy->remote);
    OptionState& side = forLocal ? local_[option] : remote_[option];
    const uint8_t yes = forLocal ? WILL : DO;
    const uint8_t no = forLocal ? WONT : DONT;

    const bool asked = side.asked;
    side.asked = false;
    if (wantsOn) {
        if (side.enabled) return;
        if (!acceptable) {
            Put(reply, no, option);
            return;
        }
        side.enabled = true;
        if (!asked) Put(reply, yes, option);
    } else {
        if (!side.enabled) return;
        side.enabled = false;
        if (!asked) Put(reply, no, option);
    }
}

// The caller's Enter comes as CR LF or CR NUL: the CR goes on at once and the LF or NUL that
// follows it, in this read or the next, is dropped.
void TelnetFilter::Data(uint8_t byte, std::string& data) {
    if (afterCr_) {
        afterCr_ = false;
        if (byte == kLf || byte == kNul) return;
    }
    if (byte == kCr) afterCr_ = true;
    data.push_back(static_cast<char>(byte));
}

void TelnetFilter::Receive(const uint8_t* in, size_t length, std::string& data, std::string& reply) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = in[i];
        switch (state_) {
        case State::Data:
            if (byte == IAC) {
                state_ = State::Command;
            } else {
                Data(byte, data);
            }
            break;
        case State::SubCommand:
            if (byte == IAC) {  // an escaped 255 inside the subnegotiation's data
                state_ = State::Sub;
                break;
            }
            if (byte == SE) {
                state_ = State::Data;
                break;
            }
            // A command inside a subnegotiation that never ended: the subnegotiation ends
            // here and the command counts, so a peer that forgets SE cannot swallow the line.
            [[fallthrough]];
        case State::Command:
            if (byte == IAC) {
                Data(IAC, data);
                state_ = State::Data;
            } else if (byte >= WILL) {
                verb_ = byte;
                state_ = State::Option;
            } else if (byte == SB) {
                state_ = State::Sub;
            } else {
                state_ = State::Data;  // NOP, go-ahead, break, interrupt and the like: stripped
            }
            break;
        case State::Option:
            Command(verb_, byte, reply);
            state_ = State::Data;
            break;
        case State::Sub:
            if (byte == IAC) state_ = State::SubCommand;
            break;
        }
    }
}

void TelnetFilter::Encode(const uint8_t* in, size_t length, std::string& out) {
    for (size_t i = 0; i < length; ++i) {
        out.push_back(static_cast<char>(in[i]));
        if (in[i] == IAC) out.push_back(static_cast<char>(IAC));
    }
}

}  // namespace host
