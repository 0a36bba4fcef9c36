// The command line, in getopt style (short options may be bundled, "-lstdio" or "-l stdio",
// "--line=stdio" or "--line stdio"): velora [-t] [-l SPEC] [-c SPEC] [-d SEG:PORT] [-n DIR]
// [-o PATH] [-r FILE] [-q] CONFIG-PATH, or --check [-l SPEC] [-n DIR] [-r FILE] CONFIG-PATH, or
// attach PATH|DIR, or who [DIR...], or -h, or -V. --notify COMMAND has no short form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/console_device.h"
#include "host/line/lines.h"

namespace host {

// The file in the door's directory that each report to the sysop is appended to.
constexpr const char* kDefaultReportFile = "velora-report.log";
// The --report value that turns the report file off.
constexpr const char* kNoReportFile = "none";

struct Options {
    enum class Action { Run, Check, Attach, Who, Help, Version } action = Action::Run;
    LineSpec line;
    ConsoleSpec console;
    bool telnet = false;   // --telnet, given to the line once every option is read
    uint16_t digiWindowSegment = 0xD000;
    uint16_t digiIoPort = 0x320;
    // The drop file's directory in place of configuration line 1 (empty: line 1 holds).
    std::string nodeDirectory;
    // The operator socket the door offers (--operator; a relative path given with --node-dir
    // is in the node directory), or the one `attach` connects to.
    std::string operatorSocket;
    // The command run when a call starts and when it ends (--notify; empty: none).
    std::string notifyCommand;
    // Where reports to the sysop are appended besides standard error and the system log
    // (relative: to the door's directory); empty with --report none.
    std::string reportFile = kDefaultReportFile;
    // --quiet-stderr: the door's reports stay off standard error (a BBS may show it to the caller).
    bool quietStderr = false;
    // The directories `velora who` looks in.
    std::vector<std::string> whoDirectories;
    // What follows the options, joined with single blanks: the door's command-line tail.
    std::string commandTail;
};

// Parses the arguments after the program's name. False with a one-line reason in error; the
// options read before the one that failed are kept in options.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error);

// Parses "SEG:PORT" in hexadecimal (1 to 4 digits each).
bool ParseDigiBoardSpec(const std::string& text, uint16_t& segment, uint16_t& port);

std::string UsageText();
// The synopsis lines of the usage, for a command line that does not say what to run.
std::string ShortUsageText();

}  // namespace host
