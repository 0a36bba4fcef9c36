// Opening the caller's line of the kind the command line chose.
#include "host/line/line_kinds.h"
#include "host/line/lines.h"
#include "host/line/telnet_line.h"
#include "host/line/tty_line.h"

namespace host {

std::unique_ptr<pc::Line> OpenLine(const LineSpec& spec, RealClock& clock, std::string& error) {
    error.clear();
    std::unique_ptr<pc::Line> line;
    bool telnet = spec.telnet;
    switch (spec.kind) {
    case LineSpec::Kind::Default:
    case LineSpec::Kind::None:
        return nullptr;
    case LineSpec::Kind::Tty:
        line = TtyLine::Open(spec.path, WatchWith(clock), /*setUpNow=*/true, error);
        telnet = false;
        break;
    case LineSpec::Kind::Fd:
        line = OpenDescriptorLine(spec.fd, WatchWith(clock), error);
        break;
    case LineSpec::Kind::Stdio:
        line = OpenStdioLine(WatchWith(clock), error);
        break;
    case LineSpec::Kind::Listen:
        line = OpenListenLine(spec.port, WatchWith(clock), error);
        telnet = true;
        break;
    case LineSpec::Kind::Connect:
        line = spec.path.empty() ? OpenConnectLine(spec.host, spec.port, WatchWith(clock), error)
                                 : OpenConnectSocketFileLine(spec.path, WatchWith(clock), error);
        break;
    }
    if (line && telnet) line = std::make_unique<TelnetLine>(std::move(line));
    return line;
}

}  // namespace host
