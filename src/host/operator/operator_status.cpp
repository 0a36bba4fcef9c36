// The status message's payloads (see operator_status.h).
#include "host/operator/operator_status.h"

#include "host/operator/operator_wire.h"

namespace host::wire {
namespace {

constexpr size_t kStatusHead = 10;   // version, node (2), seconds (4), minutes (2), attached
// A caller's name is short; a status longer than this is not one a door sends.
constexpr size_t kMaxCaller = 255;

void Append(std::string& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char(value >> shift & 0xFF);
}

uint32_t Read(const std::string& in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int k = 0; k < bytes; ++k) value = value << 8 | uint8_t(in[at + size_t(k)]);
    return value;
}

}  // namespace

std::string EncodeStatusQuery() { return Encode(Type::StatusQuery, std::string(1, char(kStatusVersion))); }

bool StatusQueryWellFormed(const std::string& payload) {
    return payload.size() == 1 && uint8_t(payload[0]) == kStatusVersion;
}

std::string EncodeStatus(const DoorStatus& status) {
    std::string payload;
    payload += char(kStatusVersion);
    Append(payload, status.node, 2);
    Append(payload, status.secondsInDoor, 4);
    Append(payload, uint16_t(status.minutesLeft), 2);
    payload += char(status.operatorAttached ? 1 : 0);
    payload += status.caller.substr(0, kMaxCaller);
    return Encode(Type::Status, payload);
}

bool DecodeStatus(const std::string& payload, DoorStatus& status) {
    if (payload.size() < kStatusHead || payload.size() > kStatusHead + kMaxCaller) return false;
    if (uint8_t(payload[0]) != kStatusVersion || uint8_t(payload[9]) > 1) return false;
    DoorStatus decoded;
    decoded.node = uint16_t(Read(payload, 1, 2));
    decoded.secondsInDoor = Read(payload, 3, 4);
    decoded.minutesLeft = int16_t(uint16_t(Read(payload, 7, 2)));
    decoded.operatorAttached = payload[9] == 1;
    decoded.caller = payload.substr(kStatusHead);
    status = decoded;
    return true;
}

}  // namespace host::wire
