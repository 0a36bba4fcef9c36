// Small pieces shared by the Unix-domain sockets of the door: the operator's socket, the attach
// client and the system log.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// The socket address for path; false when the path is empty or too long for one.
bool UnixAddress(const std::string& path, sockaddr_un& address);

// The directory a socket's path names it in ("." for a bare name).
std::string DirectoryOf(const std::string& path);

// Sends all of bytes (flags as for send(2), MSG_NOSIGNAL always added), going on after a
// signal; false at the first send that fails or, with MSG_DONTWAIT, would wait.
bool SendAll(int fd, const std::string& bytes, int flags = 0);

// Sleeps in poll until fd has bytes or the deadline (SteadyMillis) passes, and reads what is
// there, going on after a signal. The count read; 0 at the end, on an error or at the deadline.
size_t ReceiveBefore(int fd, uint8_t* buffer, size_t size, int64_t deadlineMillis);

}  // namespace host
