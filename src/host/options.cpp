// Command-line options. The options come first; the first argument that is not one (or
// everything after "--") begins the command-line tail, so a configuration path is never
// taken for an option.
#include "host/options.h"

namespace host {
namespace {

bool ParseHex16(const std::string& text, uint16_t& value) {
    if (text.empty() || text.size() > 4) return false;
    unsigned result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        result = result * 16 + unsigned(digit);
    }
    value = uint16_t(result);
    return true;
}

// "--name=value" or "--name value": the option's value, advancing past it.
bool TakeValue(const std::vector<std::string>& arguments, size_t& index, const std::string& name,
               std::string& value, bool& matched, std::string& error) {
    const std::string& argument = arguments[index];
    matched = false;
    if (argument == name) {
        matched = true;
        if (index + 1 >= arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        value = arguments[++index];
        return true;
    }
    if (argument.compare(0, name.size() + 1, name + "=") == 0) {
        matched = true;
        value = argument.substr(name.size() + 1);
        return true;
    }
    return true;
}

// Options whose value is a path, kept as given; an empty one is refused.
struct PathOption {
    const char* name;
    const char* needs;
    std::string Options::*field;
};
constexpr PathOption kPathOptions[] = {
    {"--node-dir", "a directory", &Options::nodeDirectory},
    {"--operator", "the path of a socket", &Options::operatorSocket},
    {"--notify", "a command", &Options::notifyCommand},
};

}  // namespace

bool ParseDigiBoardSpec(const std::string& text, uint16_t& segment, uint16_t& port) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint16_t s = 0, p = 0;
    if (!ParseHex16(text.substr(0, colon), s) || !ParseHex16(text.substr(colon + 1), p)) return false;
    segment = s;
    port = p;
    return true;
}

bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    options = Options{};
    if (!arguments.empty() && arguments[0] == "attach") {
        if (arguments.size() != 2 || arguments[1].empty()) {
            error = "attach takes the path of a door's operator socket: velora attach PATH";
            return false;
        }
        options.action = Options::Action::Attach;
        options.operatorSocket = arguments[1];
        return true;
    }
    bool telnet = false;
    size_t index = 0;
    for (; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if (argument.size() < 2 || argument[0] != '-') break;   // the tail begins
        if (argument == "--help" || argument == "-h") {
            options.action = Options::Action::Help;
            return true;
        }
        if (argument == "--version") {
            options.action = Options::Action::Version;
            return true;
        }
        if (argument == "--check") {
            options.action = Options::Action::Check;
            continue;
        }
        if (argument == "--telnet") {
            telnet = true;
            continue;
        }
        std::string value;
        bool matched = false;
        if (!TakeValue(arguments, index, "--line", value, matched, error)) return false;
        if (matched) {
            if (!ParseLineSpec(value, options.line, error)) return false;   // names --line itself
            continue;
        }
        if (!TakeValue(arguments, index, "--console", value, matched, error)) return false;
        if (matched) {
            if (!ParseConsoleSpec(value, options.console, error)) return false;
            continue;
        }
        if (!TakeValue(arguments, index, "--digiboard", value, matched, error)) return false;
        if (matched) {
            if (!ParseDigiBoardSpec(value, options.digiWindowSegment, options.digiIoPort)) {
                error = "--digiboard takes SEG:PORT in hexadecimal (for example D000:320), not \"" +
                        value + "\"";
                return false;
            }
            continue;
        }
        for (const PathOption& option : kPathOptions) {
            if (!TakeValue(arguments, index, option.name, value, matched, error)) return false;
            if (!matched) continue;
            if (value.empty()) {
                error = std::string(option.name) + " needs " + option.needs;
                return false;
            }
            options.*option.field = value;
            break;
        }
        if (matched) continue;
        error = "unknown option " + argument;
        return false;
    }
    for (; index < arguments.size(); ++index) {
        if (!options.commandTail.empty()) options.commandTail += ' ';
        options.commandTail += arguments[index];
    }
    if (telnet) {
        using Kind = LineSpec::Kind;
        Kind kind = options.line.kind;
        if (kind != Kind::Fd && kind != Kind::Stdio && kind != Kind::Listen && kind != Kind::Connect) {
            error = "--telnet needs --line fd:N, stdio, listen:PORT or connect:HOST:PORT";
            return false;
        }
        options.line.telnet = true;
    }
    return true;
}

std::string ShortUsageText() {
    const std::string whole = UsageText();
    return whole.substr(0, whole.find("\n\n") + 1) + "(velora --help tells more)\n";
}

std::string UsageText() {
    return "usage: velora [--line SPEC] [--console SPEC] [--telnet] [--digiboard SEG:PORT]\n"
           "              [--node-dir DIR] [--operator PATH] CONFIG-PATH\n"
           "       velora --check [--node-dir DIR] CONFIG-PATH\n"
           "       velora attach PATH\n"
           "\n"
           "A BBS door: the persona chats with the caller on the line while the operator\n"
           "watches on the console.\n"
           "\n"
           "  --line tty:PATH     the caller on a serial device\n"
           "  --line fd:N         the caller on an inherited descriptor (socket or pipe)\n"
           "  --line stdio        the caller on standard input and output\n"
           "  --line listen:PORT  wait for one telnet caller on 127.0.0.1:PORT\n"
           "  --line connect:HOST:PORT  connect to the BBS's bridge listening on HOST:PORT\n"
           "  --line none         no serial hardware\n"
           "                      (default: COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3)\n"
           "  --console auto      the controlling terminal, unless it is the caller's line (default)\n"
           "  --console none      no local screen\n"
           "  --console PATH      the terminal device at PATH\n"
           "  --telnet            the fd:, stdio or connect: line carries a raw telnet stream\n"
           "  --digiboard SEG:PORT  where the DigiBoard adapter sits, hexadecimal (default D000:320)\n"
           "  --node-dir DIR      the directory of DOOR.SYS, in place of configuration line 1\n"
           "  --operator PATH     offer the operator's screen and keys on a Unix socket at PATH\n"
           "                      (mode 0660) for velora attach\n"
           "  --check             check the configuration, DOOR.SYS and the persona files in the\n"
           "                      current directory; changes nothing; exit 1 on any finding\n"
           "  attach PATH         show a door's screen and take its operator keys on this\n"
           "                      terminal; Ctrl-] detaches and leaves the door running\n"
           "  --help, --version\n";
}

}  // namespace host
