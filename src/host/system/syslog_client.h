// A small system-log client: one RFC 3164 datagram per message (identity velora, facility
// user, with the process id) to the local log socket. The socket is /dev/log, or the path in
// the environment variable VELORA_SYSLOG_SOCKET, so that a test can bind its own.
#pragma once

#include <string>

namespace host {

constexpr const char* kSyslogSocketVariable = "VELORA_SYSLOG_SOCKET";
constexpr const char* kDefaultSyslogSocket = "/dev/log";

// The log socket's path: VELORA_SYSLOG_SOCKET, else /dev/log.
std::string SyslogSocketPath();

// Whether a logger takes messages at that socket now (a connection to it is accepted).
bool SyslogListens();

// Sends the text as one message at warning priority. Nothing happens when no logger listens;
// the send never waits for a busy one.
void SendToSyslog(const std::string& text);

}  // namespace host
