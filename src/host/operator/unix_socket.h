// Small pieces shared by the Unix-domain sockets of the door: the operator's socket, the attach
// client and the system log.
#pragma once

#include <sys/un.h>

#include <string>

namespace host {

// The socket address for path; false when the path is empty or too long for one.
bool UnixAddress(const std::string& path, sockaddr_un& address);

// The directory a socket's path names it in ("." for a bare name).
std::string DirectoryOf(const std::string& path);

// Sends all of bytes (flags as for send(2), MSG_NOSIGNAL always added), going on after a
// signal; false at the first send that fails or, with MSG_DONTWAIT, would wait.
bool SendAll(int fd, const std::string& bytes, int flags = 0);

}  // namespace host
