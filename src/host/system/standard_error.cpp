// Standard error as the place the stand-in PC's error lines go.
#include "host/system/standard_error.h"

#include <errno.h>
#include <unistd.h>

#include <vector>

namespace host {
namespace {

bool holding = false;
std::vector<std::string>& HeldLines() {
    static std::vector<std::string> lines;
    return lines;
}

void WriteLine(const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // nowhere to report that standard error is gone
        done += size_t(n);
    }
}

}  // namespace

void WriteStandardErrorLine(const std::string& text) {
    if (holding) {
        HeldLines().push_back(text + "\n");
    } else {
        WriteLine(text + "\n");
    }
}

void HoldStandardErrorLines() { holding = true; }

void ReleaseStandardErrorLines() {
    holding = false;
    std::vector<std::string> lines;
    lines.swap(HeldLines());
    for (const std::string& line : lines) WriteLine(line);
}

}  // namespace host
