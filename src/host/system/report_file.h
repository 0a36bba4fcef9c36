// The report file: each report to the sysop appended as one whole line, with the date and
// time, the process id and the node directory, to a file in the door's directory
// (velora-report.log unless --report names another), so that a report reaches the sysop even
// where nobody reads standard error and no system logger listens.
#pragma once

#include <ctime>
#include <string>

#include <sys/types.h>

namespace host {

// Where reports go from now on: path (empty: nowhere; relative: to the working directory,
// made absolute here so that a later change of directory does not move it) and the node
// directory the lines name (empty: none given).
void SetReportFile(const std::string& path, const std::string& nodeDirectory);

// The absolute path reports are appended to; empty when there is no report file.
std::string ReportFilePath();

// "2026-12-25 18:40:01 velora[1234] node /srv/bbs/node1/: text" and a line feed, in local
// time; without a node directory "... velora[1234]: text". Control bytes of the text and the
// node directory are written visibly (^[ for ESC, ^? for DEL), so that the line stays one line
// and a terminal showing the file takes nothing from it as a command.
std::string ReportLine(const std::string& text, std::time_t when, pid_t pid, const std::string& nodeDirectory);

// Appends the line with one write() on a descriptor opened with O_APPEND, so that the lines of
// many nodes appending at once never mix. A file that cannot be opened or written, or that
// is not a regular file, is left alone and nothing else happens.
void AppendToReportFile(const std::string& text);

}  // namespace host
