// The kind of call a drop file and a command line make: port 0 (COM0:) is a local session
// unless --line names the caller's line, where it is a call served as on COM1.
#include "check/check_parts.h"
#include "door/dropfile.h"

namespace check {

std::string DescribeCall(const DropFile& drop, bool callerLineNamed) {
    if (!drop.readable || drop.lines.empty()) return {};
    const int port = door::DropFilePortNumber(drop.lines[0]);
    const std::string where = drop.shown + " line 1 gives port " + std::to_string(port);
    if (port == 0 && !callerLineNamed) {
        return where + ": a local session on the local screen and keyboard, nobody on a line (with --line "
                       "naming the caller's line it would be a call on that line, as on COM1)";
    }
    if (port == 0) return where + " and --line names the caller's line: a call on that line, served as on COM1";
    if (callerLineNamed) return where + ": a call on the line --line names";
    return where + ": a call on that port (COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3 without --line)";
}

}  // namespace check
