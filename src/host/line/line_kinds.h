// The openers of the line kinds behind OpenLine.
#pragma once

#include <memory>
#include <string>

#include "host/line/fd_line.h"

namespace host {

// An inherited descriptor (fd:N): a socket, pipe or terminal the BBS passed. A terminal is put
// into raw mode for the run.
std::unique_ptr<FdLine> OpenDescriptorLine(int fd, InputWatch watch, std::string& error);

// Standard input and output; standard input that is a terminal is put into raw mode.
std::unique_ptr<FdLine> OpenStdioLine(InputWatch watch, std::string& error);

// One telnet caller on 127.0.0.1:port (waits for it).
std::unique_ptr<FdLine> OpenListenLine(int port, InputWatch watch, std::string& error);

// A TCP connection to host:port, made now (waits until it is made or refused).
std::unique_ptr<FdLine> OpenConnectLine(const std::string& host, int port, InputWatch watch, std::string& error);

// A stream connection to the Unix socket at path, made now (waits until it is made or refused).
std::unique_ptr<FdLine> OpenConnectSocketFileLine(const std::string& path, InputWatch watch, std::string& error);

// Whether fd is an open descriptor.
bool DescriptorOpen(int fd);

}  // namespace host
