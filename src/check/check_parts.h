// The parts of velora --check: each reads one kind of file the way the door reads it and adds
// a finding for what the door would do differently from what the sysop meant.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "door/ascii_case.h"
#include "pc/backends.h"

namespace check {

// One finding: the file as shown to the sysop, its line (0 for the whole file) and the text,
// "what the door will do; how to fix it".
struct Finding {
    std::string file;
    int line = 0;
    std::string text;
};
using Findings = std::vector<Finding>;

bool HasFinding(const Findings& findings, const std::string& file, int line);

// The directory the door runs in: relative paths and the persona files are taken from it.
struct Place {
    std::string doorDirectory;   // absolute
    pc::FileSystem& files;       // where DOS paths are looked up
    // The Linux path of a DOS path, found the way the door finds it (case-insensitive).
    std::string Resolve(const std::string& dosPath) const;
    // A path as shown in a finding: relative when it lies in the door's directory.
    std::string Shown(const std::string& linuxPath) const;
};

// A text file split into lines as the door reads them: a line ends at CR LF, LF or CR, a
// last line without an end still counts, and a Ctrl-Z ends the text.
struct TextLines {
    bool readable = false;
    std::string notRegular;   // what the path leads to when that is no regular file ("a FIFO")
    std::vector<std::string> lines;
    int endMarkLine = 0;            // the line a Ctrl-Z stands on; 0: none
    bool textAfterEndMark = false;  // more than blanks and line ends follow it
};
TextLines ReadTextLines(const std::string& linuxPath);
// What the path leads to when it is there but no regular file ("a FIFO", "a character device",
// "a directory"); empty for a regular file or nothing at all.
std::string NotRegularFile(const std::string& linuxPath);
// Why a file the door reads is no use: "missing or unreadable", or what it is instead of a
// regular file.
std::string UnreadableText(const TextLines& text);
// The finding for a persona file that every answer reads and that cannot be read: the door
// ends the call at the caller's first line. fix says what to put in place.
void ReportUnreadableAtFirstLine(const std::string& file, const TextLines& text, const std::string& fix,
                                 Findings& findings);

// Whole-file byte checks: a UTF-8 byte-order mark, text after a Ctrl-Z, and (when controls
// is set) control bytes other than the tab inside the lines.
void CheckBytes(const std::string& shown, const TextLines& text, bool controls, Findings& findings);

// Text of a file in a finding: in double quotes, printable ASCII as it stands, every other
// byte as \xNN.
std::string Quote(const std::string& text);
// Capitals as the door makes them.
inline std::string Upper(std::string text) { return door::AsciiUpper(std::move(text)); }
bool EndsWithBlank(const std::string& text);   // a blank or a tab

// What the configuration file holds, for the parts that follow it.
struct Config {
    bool readable = false;
    std::string shown;                  // the configuration file as shown in findings
    std::vector<std::string> lines;     // as the door reads them
    bool HasLine(int number) const { return number >= 1 && size_t(number) <= lines.size(); }
    const std::string& Line(int number) const { return lines[size_t(number) - 1]; }
};

// What the drop file holds, for the cross-check of the serial port.
struct DropFile {
    bool readable = false;
    std::string shown;
    std::vector<std::string> lines;
};

Config CheckConfig(const std::string& configPath, const Place& place, Findings& findings);
DropFile CheckDropFile(const Config& config, const std::string& nodeDirOverride, const Place& place,
                       Findings& findings);
// The serial port that configuration and drop file name together ("STANDARD" COM3 to COM9).
void CheckPort(const Config& config, const DropFile& drop, Findings& findings);
void CheckKeywordFile(const Place& place, Findings& findings);
void CheckPrepositionFile(const Place& place, Findings& findings);
void CheckRandomAnswerFile(const Place& place, Findings& findings);
// The files the door writes in its directory: velora.log and subject.txt.
void CheckWrittenFiles(const Place& place, Findings& findings);

// What kind of call the drop file's port and the command line make: a local session or a call
// on a line, and which. Empty when the drop file cannot be read.
std::string DescribeCall(const DropFile& drop, bool callerLineNamed);

// The findings, grouped by file in the order the files came up and by line within a file,
// then the kind of call (when not empty) and the summary line. Returns the number of findings.
size_t WriteReport(const Findings& findings, const std::string& call, std::ostream& out);

}  // namespace check
