// Command-line options, in getopt style, from one table: each option's short and long name,
// its value, what it sets and its lines in --help. The options come first; the first argument
// that is not one (or everything after "--") begins the command-line tail, so a configuration
// path is never taken for an option.
#include "host/options.h"

namespace host {
namespace {

// At most four digits are taken, so the result stays within 0xFFFF and the cast at the end loses
// nothing. A "0x" prefix is refused, since x is no digit. The value is written only on success.
bool ParseHex16(const std::string& text, uint16_t& value) {
    if (text.empty() || text.size() > 4) return false;
    unsigned result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        // "320" goes 3, then 3 * 16 + 2 = 50, then 50 * 16 + 0 = 800.
        result = result * 16 + unsigned(digit);
    }
    value = uint16_t(result);
    return true;
}

// Takes the option's value (empty for an option without one) into the options; false with a
// one-line reason.
using Apply = bool (*)(const std::string& value, Options& options, std::string& error);

// One row drives both the parser and --help. valueName does double duty: it is printed in the
// help, and its being null tells ParseOption not to take a value, so a flag must leave it null.
struct OptionRow {
    char shortName;          // '\0': a long name only
    const char* longName;    // with its dashes
    const char* valueName;   // nullptr: the option takes no value
    Apply apply;
    const char* help;        // the help column's lines, '\n' between them
};

// An empty value can arrive as "--node-dir=" or as an empty argument; it is refused here with the
// field left as it was. A repeated option simply overwrites the earlier value.
bool SetPath(const std::string& value, std::string& field, const char* name, const char* needs,
             std::string& error) {
    if (value.empty()) {
        error = std::string(name) + " needs " + needs;
        return false;
    }
    field = value;
    return true;
}

// The rows appear in --help in this order, and a lookup returns the first match, so names must be
// unique. The lambdas capture nothing, as they have to in order to convert to the plain function
// pointer Apply. The synopsis at the top of UsageText is written by hand and does not follow a
// change made here.
const OptionRow kOptions[] = {
    {'l', "--line", "SPEC",
     [](const std::string& value, Options& options, std::string& error) {
         return ParseLineSpec(value, options.line, error);   // the reason names --line itself
     },
     "where the caller is (default: COM1 to COM4 are\n"
     "/dev/ttyS0 to /dev/ttyS3):\n"
     "  tty:PATH           a serial device\n"
     "  fd:N               an inherited socket or pipe\n"
     "  stdio              standard input and output\n"
     "  listen:PORT        one telnet caller on 127.0.0.1:PORT\n"
     "  connect:HOST:PORT  the BBS's bridge listening there\n"
     "  connect:/PATH      the BBS's bridge on that Unix socket\n"
     "  none               no serial hardware"},
    {'c', "--console", "SPEC",
     [](const std::string& value, Options& options, std::string& error) {
         return ParseConsoleSpec(value, options.console, error);
     },
     "the local screen: auto (the controlling terminal,\n"
     "unless it is the caller's line; the default), none,\n"
     "or the PATH of a terminal device"},
    {'t', "--telnet", nullptr,
     [](const std::string&, Options& options, std::string&) {
         // Only noted here. ParseOptions checks it against the line's kind after the last option,
         // so -t may stand before or after -l.
         options.telnet = true;
         return true;
     },
     "the fd:, stdio or connect: line carries a raw\n"
     "telnet stream, as from a plain TCP server"},
    {'d', "--digiboard", "SEG:PORT",
     [](const std::string& value, Options& options, std::string& error) {
         // The two fields are set together or not at all, so a malformed value cannot leave a new
         // segment beside the old port.
         if (ParseDigiBoardSpec(value, options.digiWindowSegment, options.digiIoPort)) return true;
         error = "--digiboard takes SEG:PORT in hexadecimal (for example D000:320), not \"" + value + "\"";
         return false;
     },
     "where the DigiBoard adapter sits, hexadecimal\n"
     "(default D000:320)"},
    {'n', "--node-dir", "DIR",
     [](const std::string& value, Options& options, std::string& error) {
         return SetPath(value, options.nodeDirectory, "--node-dir", "a directory", error);
     },
     "the directory of DOOR.SYS, in place of\n"
     "configuration line 1"},
    {'o', "--operator", "PATH",
     [](const std::string& value, Options& options, std::string& error) {
         // Stored as given: a relative path is joined to the node directory only after the loop in
         // ParseOptions, since -n may come later than -o.
         return SetPath(value, options.operatorSocket, "--operator", "the path of a socket", error);
     },
     "offer the operator's screen and keys on a Unix\n"
     "socket (mode 0660) for velora attach; with -n a\n"
     "relative PATH is taken in DIR (-o velora.sock)"},
    {'r', "--report", "FILE",
     [](const std::string& value, Options& options, std::string& error) {
         if (!SetPath(value, options.reportFile, "--report", "a file's path or none", error)) return false;
         // The word for no file becomes an empty field. SetPath has already refused an empty
         // value, so the field is emptied only by asking for it.
         if (value == kNoReportFile) options.reportFile.clear();
         return true;
     },
     "append each report to the sysop to FILE as well\n"
     "(default velora-report.log in the current\n"
     "directory; none: no report file)"},
    {'q', "--quiet-stderr", nullptr,
     [](const std::string&, Options& options, std::string&) {
         options.quietStderr = true;
         return true;
     },
     "write no reports on standard error, where a BBS\n"
     "shows it to the caller; they still go to the\n"
     "system log and the report file"},
    {'\0', "--notify", "COMMAND",
     [](const std::string& value, Options& options, std::string& error) {
         return SetPath(value, options.notifyCommand, "--notify", "a command", error);
     },
     "run COMMAND with /bin/sh when a call starts and\n"
     "when it ends, the call's facts in VELORA_\n"
     "variables; the door never waits for it"},
    {'\0', "--check", nullptr,
     [](const std::string&, Options& options, std::string&) {
         // Unlike help and version this does not end the parsing, because the options and the path
         // after it are still needed. A later -h or -V replaces the action.
         options.action = Options::Action::Check;
         return true;
     },
     "check the configuration, DOOR.SYS and the persona\n"
     "files in the current directory and say where\n"
     "reports go; changes nothing; exit 1 on any finding"},
    {'h', "--help", nullptr,
     [](const std::string&, Options& options, std::string&) {
         options.action = Options::Action::Help;
         return true;
     },
     "this text"},
    {'V', "--version", nullptr,
     [](const std::string&, Options& options, std::string&) {
         options.action = Options::Action::Version;
         return true;
     },
     "the version"},
};

const OptionRow* FindShort(char name) {
    for (const OptionRow& row : kOptions) {
        // Rows with only a long name all hold '\0' here; the first test keeps them from ever
        // matching as short options.
        if (row.shortName != '\0' && row.shortName == name) return &row;
    }
    return nullptr;
}

const OptionRow* FindLong(const std::string& name) {
    for (const OptionRow& row : kOptions) {
        // The whole name must match: an abbreviation such as "--rep" is unknown.
        if (name == row.longName) return &row;
    }
    return nullptr;
}

// Help and version answer at once, whatever follows them.
bool Answers(const Options& options) {
    return options.action == Options::Action::Help || options.action == Options::Action::Version;
}

// One argument that begins with '-': a long option (its value after '=' or in the next
// argument) or a bundle of short ones (a value is the bundle's rest or the next argument).
bool ParseOption(const std::vector<std::string>& arguments, size_t& index, Options& options, std::string& error) {
    // This reference stays on the option itself even when takeNext moves index on to the value.
    const std::string& argument = arguments[index];
    auto takeNext = [&](const std::string& name, std::string& value) {
        if (index + 1 >= arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        // Moving index makes the loop in ParseOptions go on after the value. The next argument is
        // taken whatever it looks like, so in "-n --check" the directory is "--check".
        value = arguments[++index];
        return true;
    };
    if (argument.compare(0, 2, "--") == 0) {
        const size_t equals = argument.find('=');
        // Without an equals sign the position is npos and substr gives the whole argument. The
        // split is at the first sign, so a value may hold more of them.
        const std::string name = argument.substr(0, equals);
        const OptionRow* row = FindLong(name);
        if (row == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        std::string value;
        if (row->valueName == nullptr) {
            // The test is for the sign and not for a value, so "--telnet=" is refused as well.
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (!takeNext(name, value)) {
            return false;
        }
        return row->apply(value, options, error);
    }
    // Starts after the dash. In "-tqlstdio" t and q are applied in turn, then l takes the rest,
    // "stdio", as its value and ends the bundle.
    for (size_t at = 1; at < argument.size(); ++at) {
        const std::string name = std::string("-") + argument[at];
        const OptionRow* row = FindShort(argument[at]);
        if (row == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        std::string value;
        if (row->valueName != nullptr) {
            // The rest is taken as it stands: "-l=stdio" would give the value "=stdio", since the
            // equals sign has a meaning only for long names.
            if (at + 1 < argument.size()) value = argument.substr(at + 1);
            else if (!takeNext(name, value)) return false;
            return row->apply(value, options, error);
        }
        if (!row->apply(value, options, error)) return false;
        // Leaves before the remaining letters are looked at, so "-hx" shows the help even though x
        // is no option.
        if (Answers(options)) return true;
    }
    return true;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Adds a slash only where the directory does not end in one. An empty directory would give a path
// from the root; the caller joins only when a node directory is set.
std::string JoinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The help's left column: "  -l, --line SPEC", as wide as kHelpColumn less the gap.
constexpr size_t kHelpColumn = 22;

// The left part stands beside the first help line when it fits with at least one space after it. "
// -o, --operator PATH" is 21 characters and just fits in 22; "  -d, --digiboard SEG:PORT" is 26
// and gets a line of its own.
std::string OptionLines(const OptionRow& row) {
    std::string left = "  ";
    left += row.shortName != '\0' ? std::string("-") + row.shortName + ", " : "    ";
    left += row.longName;
    if (row.valueName != nullptr) left += std::string(" ") + row.valueName;
    std::string text;
    std::string help = row.help;
    size_t start = 0;
    bool first = true;
    // The last line sets end to the size and start to one past it, which ends the loop. With <= an
    // empty help text still prints its option's name once.
    while (start <= help.size()) {
        size_t end = help.find('\n', start);
        if (end == std::string::npos) end = help.size();
        std::string lead = first ? left : "";
        if (lead.size() + 1 > kHelpColumn) {   // too wide for the column: the text goes below
            text += lead + "\n";
            lead.clear();
        }
        // Pads the name, or the blank lead of a further line, so that all help text starts in the
        // same column.
        lead.resize(kHelpColumn, ' ');
        text += lead + help.substr(start, end - start) + "\n";
        first = false;
        start = end + 1;
    }
    return text;
}

}  // namespace

// "D000:320" gives segment 0xD000 and port 0x320. The split is at the first colon; a second one
// lands in the port's text and is refused there as no digit. The outputs are written only when
// both halves are good.
bool ParseDigiBoardSpec(const std::string& text, uint16_t& segment, uint16_t& port) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint16_t s = 0, p = 0;
    if (!ParseHex16(text.substr(0, colon), s) || !ParseHex16(text.substr(colon + 1), p)) return false;
    segment = s;
    port = p;
    return true;
}

// Starts from default options, so nothing set earlier in the caller's object survives. attach and
// who count only as the very first argument and return before the option loop; everything after
// it, --telnet's check and the socket's path, depends on all options having been read.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    options = Options{};
    if (!arguments.empty() && arguments[0] == "attach") {
        options.action = Options::Action::Attach;
        if (arguments.size() != 2 || arguments[1].empty()) {
            error = "attach takes a door's operator socket or node directory: velora attach PATH|DIR";
            return false;
        }
        // Here the field names the socket to connect to, not one to offer. The return skips the
        // joining with a node directory below.
        options.operatorSocket = arguments[1];
        return true;
    }
    if (!arguments.empty() && arguments[0] == "who") {
        options.action = Options::Action::Who;
        // Taken as they are, with no look for options among them. An empty list is left empty, and
        // RunWho then uses the current directory.
        options.whoDirectories.assign(arguments.begin() + 1, arguments.end());
        return true;
    }
    size_t index = 0;
    for (; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // Stepped over and not kept, so a tail that begins with a dash can follow it.
        if (argument == "--") {
            ++index;
            break;
        }
        // A lone "-" is too short for an option and begins the tail. Once the tail has begun,
        // later arguments with a dash belong to it too.
        if (argument.size() < 2 || argument[0] != '-') break;   // the tail begins
        if (!ParseOption(arguments, index, options, error)) return false;
        if (Answers(options)) return true;
    }
    for (; index < arguments.size(); ++index) {
        // The arguments are joined with one space each: "a" and "b" become "a b".
        if (!options.commandTail.empty()) options.commandTail += ' ';
        options.commandTail += arguments[index];
    }
    if (options.telnet) {
        using Kind = LineSpec::Kind;
        Kind kind = options.line.kind;
        // Tested after the loop, when the last --line given has settled the kind.
        if (kind != Kind::Fd && kind != Kind::Stdio && kind != Kind::Listen && kind != Kind::Connect) {
            error = "--telnet needs --line fd:N, stdio, listen:PORT, connect:HOST:PORT or connect:/PATH";
            return false;
        }
        options.line.telnet = true;
    }
    // A BBS's command-line field is short: the socket's name alone is enough beside -n.
    if (!options.operatorSocket.empty() && !IsAbsolute(options.operatorSocket) && !options.nodeDirectory.empty()) {
        // "-n /bbs/node1 -o velora.sock" gives /bbs/node1/velora.sock. Without -n a relative path
        // stays as it is.
        options.operatorSocket = JoinPath(options.nodeDirectory, options.operatorSocket);
    }
    return true;
}

std::string ShortUsageText() {
    const std::string whole = UsageText();
    // Cuts at the first blank line and keeps the one newline that ends the synopsis. UsageText
    // must keep that blank line: without it find returns npos, adding 1 wraps to 0, and only the
    // hint would be left.
    return whole.substr(0, whole.find("\n\n") + 1) + "(velora --help tells more)\n";
}

std::string UsageText() {
    std::string text =
        "usage: velora [-t] [-l SPEC] [-c SPEC] [-d SEG:PORT] [-n DIR] [-o PATH]\n"
        "              [-r FILE] [-q] [--notify COMMAND] CONFIG-PATH\n"
        "       velora --check [-l SPEC] [-n DIR] [-r FILE] CONFIG-PATH\n"
        "       velora attach PATH|DIR\n"
        "       velora who [DIR...]\n"
        "       velora -h | -V\n"
        "\n"
        "A BBS door: the persona chats with the caller on the line while the operator\n"
        "watches on the console. Every option has its long form too (-l, --line).\n"
        "\n";
    for (const OptionRow& row : kOptions) text += OptionLines(row);
    // attach and who are no rows of the table, so their lines are laid out by hand; their text
    // starts at column 22 like the rest and has to move if kHelpColumn does.
    text += "  attach PATH|DIR     show a door's screen and take its operator keys on this\n"
            "                      terminal (DIR: the node directory's velora.sock);\n"
            "                      Ctrl-] detaches and leaves the door running\n"
            "  who [DIR...]        list the doors whose operator sockets lie in the DIRs or\n"
            "                      their sub-directories (default: the current directory)\n";
    return text;
}

}  // namespace host
