// The command line: velora [--line SPEC] [--console SPEC] [--telnet] [--digiboard SEG:PORT]
// [--node-dir DIR] [--operator PATH] CONFIG-PATH, or --check [--node-dir DIR] CONFIG-PATH, or
// attach PATH, or --help, or --version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/console_device.h"
#include "host/line/lines.h"

namespace host {

struct Options {
    enum class Action { Run, Check, Attach, Help, Version } action = Action::Run;
    LineSpec line;
    ConsoleSpec console;
    uint16_t digiWindowSegment = 0xD000;
    uint16_t digiIoPort = 0x320;
    // The drop file's directory in place of configuration line 1 (empty: line 1 holds).
    std::string nodeDirectory;
    // The operator socket the door offers (--operator), or the one `attach` connects to.
    std::string operatorSocket;
    // The command run when a call starts and when it ends (--notify; empty: none).
    std::string notifyCommand;
    // What follows the options, joined with single blanks: the door's command-line tail.
    std::string commandTail;
};

// Parses the arguments after the program's name. False with a one-line reason in error.
bool ParseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error);

// Parses "SEG:PORT" in hexadecimal (1 to 4 digits each).
bool ParseDigiBoardSpec(const std::string& text, uint16_t& segment, uint16_t& port);

std::string UsageText();
// The synopsis lines of the usage, for a command line that does not say what to run.
std::string ShortUsageText();

}  // namespace host
