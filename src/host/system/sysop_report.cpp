// The sysop's report: standard error and the system log.
#include "host/system/sysop_report.h"

#include "host/system/standard_error.h"
#include "host/system/syslog_client.h"

namespace host {

void WriteErrorLine(const std::string& text) { WriteStandardErrorLine("velora: " + text); }

void ReportToSysop(const std::string& text) {
    WriteErrorLine(text);
    SendToSyslog(text);
}

}  // namespace host
