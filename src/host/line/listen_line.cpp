// One telnet caller on the loopback address, for trying the door by hand: the door listens on
// 127.0.0.1:PORT, takes the first caller and stops listening.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/line/line_kinds.h"
#include "host/system/owned_fd.h"

namespace host {

std::unique_ptr<FdLine> OpenListenLine(int port, InputWatch watch, std::string& error) {
    const std::string where = "127.0.0.1:" + std::to_string(port);
    const OwnedFd listening(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int listener = listening.Get();
    if (!listening) {
        error = "cannot make a socket: " + std::string(std::strerror(errno));
        return nullptr;
    }
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0) {
        error = "cannot listen on " + where + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fprintf(stderr, "velora: waiting for a telnet caller on %s\n", where.c_str());
    std::fflush(stderr);
    // poll() rather than a blocking accept(): accept() resumes after a signal handler, poll()
    // returns, so Ctrl-C, SIGTERM or SIGHUP ends the wait for a caller.
    int caller = -1;
    std::string failure;
    while (caller < 0 && failure.empty()) {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, -1) < 0) {
            failure = errno == EINTR ? "stopped while waiting for a caller on " + where
                                     : "cannot wait for a caller on " + where + ": " + std::strerror(errno);
            break;
        }
        caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
            errno != ECONNABORTED) {
            failure = "cannot take a caller on " + where + ": " + std::strerror(errno);
        }
    }
    if (caller < 0) {
        error = failure;
        return nullptr;
    }
    return std::make_unique<FdLine>(caller, caller, std::move(watch),
                                    FdLine::Options{.access = FdLine::Access::Socket, .ownsDescriptors = true, .gatherUntilFlush = true});
}

}  // namespace host
