// The sysop's report: standard error and the system log.
#include "host/sysop_report.h"

#include <cerrno>

#include <unistd.h>

#include "host/syslog_client.h"

namespace host {

void WriteErrorLine(const std::string& text) {
    const std::string line = "velora: " + text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // nowhere to report that standard error is gone
        done += size_t(n);
    }
}

void ReportToSysop(const std::string& text) {
    WriteErrorLine(text);
    SendToSyslog(text);
}

}  // namespace host
