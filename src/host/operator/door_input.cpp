// What the attach client takes from the socket, message by message.
#include "host/operator/door_input.h"

#include <cstdio>

namespace host::wire {
namespace {

constexpr const char* kNotADoor = "what listens there did not greet as a velora door";
constexpr const char* kUnreadable = "the door sent what this velora cannot read";
constexpr const char* kOtherVersion = "the door speaks another version of the operator socket";
constexpr const char* kUnaskedShell = "the door asked for a shell that no F5 here asked for";
constexpr std::string_view kCutMark = "...";

}  // namespace

std::string VisibleText(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = uint8_t(c);
        char piece[5] = {c, '\0'};
        if (byte == '\\') {
            std::snprintf(piece, sizeof piece, "\\\\");
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(piece, sizeof piece, "^%c", char(byte ^ 0x40));
        } else if (byte > 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02X", byte);
        }
        const std::string_view more(piece);
        if (shown.size() + more.size() + kCutMark.size() > kMaxShownText) {
            shown += kCutMark;
            break;
        }
        shown += more;
    }
    return shown;
}

void DoorInput::Feed(const uint8_t* data, size_t length) {
    if (!ended_) reader_.Feed(data, length);
}

DoorInput::Event DoorInput::End(Event event, std::string text) {
    ended_ = true;
    text_ = std::move(text);
    return event;
}

DoorInput::Event DoorInput::Next() {
    while (!ended_) {
        Message message;
        switch (reader_.Next(message)) {
        case Reader::Result::None:
            return Event::None;
        case Reader::Result::Malformed:
            return End(Event::Malformed, identified_ ? kUnreadable : kNotADoor);
        case Reader::Result::Message:
            break;
        }
        // A door's Greeting comes before anything else; it is no event of its own.
        if (identified_) return Read(message);
        if (!IsGreeting(message)) return End(Event::Malformed, kNotADoor);
        identified_ = true;
    }
    return Event::None;
}

DoorInput::Event DoorInput::Read(const Message& message) {
    if (!greeted_) {
        if (message.type == Type::Refused) return End(Event::Refused, VisibleText(message.payload));
        if (message.type != Type::Hello || message.payload.size() != 1) return End(Event::Malformed, kUnreadable);
        if (uint8_t(message.payload[0]) != kVersion) return End(Event::Malformed, kOtherVersion);
        greeted_ = true;
        return Event::Greeted;
    }
    switch (message.type) {
    case Type::Screen:
        if (!ApplyScreen(message.payload, screen_, pen_)) return End(Event::Malformed, kUnreadable);
        return Event::Screen;
    case Type::RunShell:
        if (shellKeys_ == 0) return End(Event::Malformed, kUnaskedShell);
        --shellKeys_;
        directory_ = message.payload;
        return Event::RunShell;
    case Type::Goodbye:
        return End(Event::Goodbye, VisibleText(message.payload));
    case Type::Refused:   // the answer to our Hello when another operator is attached
        return End(Event::Refused, VisibleText(message.payload));
    default:
        return End(Event::Malformed, kUnreadable);
    }
}

}  // namespace host::wire
