// The sysop's report: standard error, the system log and the report file.
#include "host/system/sysop_report.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "host/system/report_file.h"
#include "host/system/standard_error.h"
#include "host/system/syslog_client.h"

namespace host {
namespace {

bool offStandardError = false;
bool reportFileTroubleTold = false;

// Why the report file cannot be written now; empty when it can (or would be made).
std::string ReportFileTrouble(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return "it is not a regular file";
        return access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    }
    const size_t slash = path.rfind('/');
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    return access(directory.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
}

// The report in the report file; the first time it does not get there, why, where the sysop
// also looks (once a run, so that a full disk does not double every report).
void ToReportFile(const std::string& text, bool onStandardError) {
    std::string reason;
    if (AppendToReportFile(text, reason) || reportFileTroubleTold) return;
    reportFileTroubleTold = true;
    const std::string trouble = "the report file " + ReportFilePath() + " is not written: " + reason;
    if (onStandardError) WriteErrorLine(trouble);
    SendToSyslog(VisibleControlBytes(trouble));
}

}  // namespace

void WriteErrorLine(const std::string& text) { WriteStandardErrorLine("velora: " + VisibleControlBytes(text)); }

void KeepReportsOffStandardError() { offStandardError = true; }
bool ReportsKeptOffStandardError() { return offStandardError; }

void ReportToSysop(const std::string& text) {
    if (!offStandardError) WriteErrorLine(text);
    SendToSyslog(VisibleControlBytes(text));
    ToReportFile(text, !offStandardError);
}

void ReportQuietlyToSysop(const std::string& text) {
    SendToSyslog(VisibleControlBytes(text));
    ToReportFile(text, false);
}

}  // namespace host

namespace host {

std::string ReportDestinations() {
    std::string text = "reports to the sysop go to ";
    if (!offStandardError) text += "standard error, ";
    text += "the system log at " + SyslogSocketPath();
    if (!SyslogListens()) text += " (where no logger listens now)";
    const std::string file = ReportFilePath();
    if (file.empty()) return text + " and no report file (--report none)";
    text += " and " + file;
    const std::string trouble = ReportFileTrouble(file);
    if (!trouble.empty()) text += " (which cannot be written now: " + trouble + ")";
    return text;
}

}  // namespace host
