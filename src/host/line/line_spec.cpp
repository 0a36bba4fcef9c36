// Reading the --line option: the kind before the colon, its value after it.
#include <charconv>
#include <string_view>

#include "host/line/lines.h"

namespace host {

namespace {

bool ReadNumber(std::string_view text, long long limit, long long& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 0 && value <= limit;
}

bool ParseTty(std::string_view value, LineSpec& spec, std::string& error) {
    if (value.empty()) {
        error = "--line tty: needs the device's path (tty:/dev/ttyS0)";
        return false;
    }
    spec.path = std::string(value);
    return true;
}

bool ParseFd(std::string_view value, LineSpec& spec, std::string& error) {
    long long number = 0;
    if (!ReadNumber(value, 1 << 30, number)) {
        error = "--line fd: needs a descriptor number, not '" + std::string(value) + "'";
        return false;
    }
    spec.fd = static_cast<int>(number);
    return true;
}

bool ParseListen(std::string_view value, LineSpec& spec, std::string& error) {
    long long number = 0;
    if (!ReadNumber(value, 65535, number) || number == 0) {
        error = "--line listen: needs a port from 1 to 65535, not '" + std::string(value) + "'";
        return false;
    }
    spec.port = static_cast<int>(number);
    return true;
}

// HOST:PORT, split at the last colon; an IPv6 address is written in brackets ([::1]:2000). An
// absolute path (which may hold colons of its own) names a Unix socket instead.
bool ParseConnect(std::string_view value, LineSpec& spec, std::string& error) {
    if (!value.empty() && value.front() == '/') {
        spec.path = std::string(value);
        return true;
    }
    const size_t colon = value.rfind(':');
    std::string_view host = colon == std::string_view::npos ? std::string_view() : value.substr(0, colon);
    const std::string_view portText = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long number = 0;
    if (host.empty() || !ReadNumber(portText, 65535, number) || number == 0) {
        error = "--line connect: needs HOST:PORT with a port from 1 to 65535 or the /PATH of a Unix socket, not '" +
                std::string(value) + "'";
        return false;
    }
    spec.host = std::string(host);
    spec.port = static_cast<int>(number);
    return true;
}

struct KindRow {
    std::string_view name;
    LineSpec::Kind kind;
    // Reads the value after the colon; null for a kind that takes none.
    bool (*parse)(std::string_view value, LineSpec& spec, std::string& error);
};

constexpr KindRow kKinds[] = {
    {"tty", LineSpec::Kind::Tty, ParseTty},
    {"fd", LineSpec::Kind::Fd, ParseFd},
    {"stdio", LineSpec::Kind::Stdio, nullptr},
    {"listen", LineSpec::Kind::Listen, ParseListen},
    {"connect", LineSpec::Kind::Connect, ParseConnect},
    {"none", LineSpec::Kind::None, nullptr},
};

}  // namespace

bool ParseLineSpec(const std::string& text, LineSpec& spec, std::string& error) {
    const size_t colon = text.find(':');
    const std::string_view name = std::string_view(text).substr(0, colon);
    for (const KindRow& row : kKinds) {
        if (row.name != name) continue;
        LineSpec parsed;
        parsed.kind = row.kind;
        parsed.telnet = spec.telnet;
        if (row.parse == nullptr) {
            if (colon != std::string::npos) {
                error = "--line " + std::string(name) + " takes no value";
                return false;
            }
        } else {
            const std::string_view value =
                colon == std::string::npos ? std::string_view() : std::string_view(text).substr(colon + 1);
            if (!row.parse(value, parsed, error)) return false;
        }
        spec = parsed;
        return true;
    }
    error = "unknown --line kind '" + std::string(name) +
            "' (use tty:PATH, fd:N, stdio, listen:PORT, connect:HOST:PORT, connect:/PATH or none)";
    return false;
}

}  // namespace host
