// The report file: each report to the sysop appended as one whole line, with the date and
// time, the door's process id and the node directory, to a file in the door's directory
// (velora-report.log unless --report names another), so that a report reaches the sysop even
// where nobody reads standard error and no system logger listens.
#pragma once

#include <ctime>
#include <string>

#include <sys/types.h>

#include "host/system/owned_fd.h"

namespace host {

// Where reports go from now on: path (empty: nowhere; relative: to the working directory,
// made absolute here so that a later change of directory does not move it) and the node
// directory the lines name (empty: none given).
void SetReportFile(const std::string& path, const std::string& nodeDirectory);

// The absolute path reports are appended to; empty when there is no report file.
std::string ReportFilePath();

// The path made absolute against the working directory (empty stays empty).
std::string AbsolutePath(const std::string& path);

// The process id the reports name: the door's own, also in a process the door forked to run
// its notify command (set there before anything is reported).
pid_t ReportingProcessId();
void SetReportingProcessId(pid_t pid);

// Control bytes as ^X, as cat -v shows them (^[ for ESC, ^? for DEL); every other byte as it is.
std::string VisibleControlBytes(const std::string& text);

// "2026-12-25 18:40:01 velora[1234] node /srv/bbs/node1/: text" and a line feed, in local
// time; without a node directory "... velora[1234]: text". Control bytes of the text and the
// node directory are written visibly, so that the line stays one line and a terminal showing
// the file takes nothing from it as a command.
std::string ReportLine(const std::string& text, std::time_t when, pid_t pid, const std::string& nodeDirectory);

// Opens the report file for appending without ever waiting on it or writing through a name
// someone else put in the way: a FIFO or device at the path is refused (opened without
// blocking, then only a regular file kept), and a symbolic link at the path is followed only
// in a directory that nobody but its owner (root or the door's user) may write. An invalid
// descriptor, with the reason, when there is no report file or it cannot be had.
OwnedFd OpenReportFile(std::string& reason);

// Appends the line to the descriptor (opened with O_APPEND) whole or not at all: one write(),
// so that the lines of many doors appending at once never mix, and a write cut short (a full
// disk, the file-size limit) is taken back out of the file unless another writer has appended
// after it. False with the reason when the line is not in the file.
bool AppendWholeLine(int fd, const std::string& line, std::string& reason);

// The report's line (ReportLine, now, this door) appended to the report file. False with the
// reason when it is not there (no report file: true, nothing written).
bool AppendToReportFile(const std::string& text, std::string& reason);
// The same for a caller that has nowhere to say why.
void AppendToReportFile(const std::string& text);

}  // namespace host
