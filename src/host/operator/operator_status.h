// The status message of the operator socket: what `velora who` asks a running door without
// attaching. A client that has read the door's Greeting sends StatusQuery [status version]; the
// door answers Status [status version, node (16 bits), seconds in the door (32 bits), minutes
// left (16 bits, signed), operator attached (0 or 1), the caller's name (the rest, code page
// 437)] and closes the connection. Numbers are big-endian, like the frame's length.
#pragma once

#include <cstdint>
#include <string>

namespace host::wire {

constexpr uint8_t kStatusVersion = 1;

struct DoorStatus {
    uint16_t node = 0;
    uint32_t secondsInDoor = 0;
    int16_t minutesLeft = 0;
    bool operatorAttached = false;
    std::string caller;   // empty before the drop file is read
};

std::string EncodeStatusQuery();
// Whether a StatusQuery's payload asks in a status version this door answers.
bool StatusQueryWellFormed(const std::string& payload);
std::string EncodeStatus(const DoorStatus& status);
// False (status unchanged) when the payload is malformed or of another status version.
bool DecodeStatus(const std::string& payload, DoorStatus& status);

}  // namespace host::wire
