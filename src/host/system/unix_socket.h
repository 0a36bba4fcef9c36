// Small pieces shared by the Unix-domain sockets of the door: the operator's socket, the attach
// client, `velora who` and the system log. Nothing here waits without a deadline: whatever
// listens at a path may be a program that never accepts, never answers or never reads.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/system/owned_fd.h"

namespace host {

// The socket address for path; false when the path is empty or too long for one.
bool UnixAddress(const std::string& path, sockaddr_un& address);

// The directory a socket's path names it in ("." for a bare name).
std::string DirectoryOf(const std::string& path);

// A non-blocking stream socket connected to path, or an invalid one with the reason in error
// (an errno value). The connection never waits in connect(): a listener whose queue is full
// gives EAGAIN at once, and a connection the kernel has not made by the deadline (SteadyMillis)
// gives ETIMEDOUT. A connection in progress is waited for in a poll that one of the door's
// signals ends (EINTR).
OwnedFd ConnectUnix(const std::string& path, int64_t deadlineMillis, int& error);

// Sends all of bytes (flags as for send(2), MSG_NOSIGNAL always added), going on after a
// signal; false at the first send that fails or, with MSG_DONTWAIT, would wait.
bool SendAll(int fd, const std::string& bytes, int flags = 0);

// Sleeps in poll until fd has bytes or the deadline (SteadyMillis) passes, and reads what is
// there. The count read; 0 at the end, on an error, at the deadline or when one of the door's
// signals has come (the caller acts on it), so that no signal waits for the deadline.
size_t ReceiveBefore(int fd, uint8_t* buffer, size_t size, int64_t deadlineMillis);

}  // namespace host
