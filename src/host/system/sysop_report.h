// Where a door under a BBS tells its sysop what went wrong: one line on standard error
// ("velora: " and the text), which lands in the BBS's log, and the same text in the system
// log, because under a BBS's pseudo-terminal standard error is the caller's screen.
#pragma once

#include <string>

namespace host {

// One line to standard error (a single write, so that lines of a shared log never mix) and
// one message to the system log. Never fails: a report that cannot be delivered is dropped.
void ReportToSysop(const std::string& text);

// Standard error only, for what concerns the person at the command line (usage, options).
void WriteErrorLine(const std::string& text);

}  // namespace host
