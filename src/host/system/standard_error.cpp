// Standard error as the place the stand-in PC's error lines go.
#include "host/system/standard_error.h"

#include <errno.h>
#include <unistd.h>

namespace host {

void WriteStandardErrorLine(const std::string& text) {
    const std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // nowhere to report that standard error is gone
        done += size_t(n);
    }
}

}  // namespace host
