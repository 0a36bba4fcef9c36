// Where a door under a BBS tells its sysop what went wrong: one line on standard error
// ("velora: " and the text), which lands in the BBS's log, the same text in the system log,
// because under a BBS's pseudo-terminal standard error is the caller's screen, and a line in
// the report file, because a container or a minimal install may have no system logger.
#pragma once

#include <string>

namespace host {

// One line to standard error (a single write, so that lines of a shared log never mix), one
// message to the system log and one line to the report file (see report_file.h). Never
// fails: a report that cannot be delivered somewhere is dropped there. The first time the
// report file cannot take a line, why is said once on standard error and in the system log.
void ReportToSysop(const std::string& text);

// The same without standard error, for what happens while the call goes on outside the door
// (the notify command): there standard error may be the caller's screen.
void ReportQuietlyToSysop(const std::string& text);

// --quiet-stderr: from now on nothing the door reports goes to standard error (where a BBS
// shows it to the caller); the system log and the report file still get every report.
void KeepReportsOffStandardError();
bool ReportsKeptOffStandardError();

// Where reports go, for velora --check: "reports to the sysop go to standard error, the
// system log at /dev/log and /srv/velora/velora-report.log", naming a logger that does not
// listen and a report file that cannot be written now.
std::string ReportDestinations();

// Standard error only, for what concerns the person at the command line (usage, options):
// "velora: " and the text, its control bytes made visible as in the report file.
void WriteErrorLine(const std::string& text);

}  // namespace host
