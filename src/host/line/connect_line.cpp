// A connection the door makes at start to a bridge the BBS listens on (a BBS's socket mode,
// an emulator's bridge), over TCP or on a Unix socket: from then on it is a socket line like an
// inherited one.
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/line/line_kinds.h"
#include "host/system/owned_fd.h"

namespace host {
namespace {

// Waits for a non-blocking connect to finish; 0 or the error number. poll() rather than a
// blocking connect(), so that Ctrl-C, SIGTERM or SIGHUP ends the wait.
int FinishConnect(int fd) {
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, -1) < 0) return errno;
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return errno;
    return failure;
}

// Connects to one address; the descriptor, or -1 with the error number in failure.
int ConnectTo(int family, int type, int protocol, const sockaddr* address, socklen_t length, int& failure) {
    OwnedFd fd(socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol));
    if (!fd) {
        failure = errno;
        return -1;
    }
    failure = connect(fd.Get(), address, length) == 0 ? 0 : errno;
    if (failure == EINPROGRESS) failure = FinishConnect(fd.Get());
    if (failure != 0) return -1;
    return fd.Release();
}

int ConnectTo(const addrinfo& address, int& failure) {
    return ConnectTo(address.ai_family, address.ai_socktype, address.ai_protocol, address.ai_addr,
                     address.ai_addrlen, failure);
}

// The connected descriptor as the caller's line.
std::unique_ptr<FdLine> BridgeLine(int fd, InputWatch watch) {
    return std::make_unique<FdLine>(fd, fd, std::move(watch),
                                    FdLine::Options{.access = FdLine::Access::Socket, .ownsDescriptors = true, .gatherUntilFlush = true});
}

// The text of a failure to connect to `where`.
std::string ConnectFailure(const std::string& where, int failure) {
    return failure == EINTR ? "stopped while connecting to " + where
                            : "cannot connect to " + where + ": " + std::strerror(failure);
}

}  // namespace

std::unique_ptr<FdLine> OpenConnectLine(const std::string& host, int port, InputWatch watch, std::string& error) {
    const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses);
    if (lookup != 0) {
        error = "cannot connect to " + where + ": " + gai_strerror(lookup);
        return nullptr;
    }
    // Every address the name has, in the resolver's order, until one takes the connection.
    int fd = -1;
    int failure = 0;
    for (const addrinfo* address = addresses; address != nullptr && fd < 0; address = address->ai_next) {
        fd = ConnectTo(*address, failure);
        if (failure == EINTR) break;
    }
    freeaddrinfo(addresses);
    if (fd < 0) {
        error = ConnectFailure(where, failure);
        return nullptr;
    }
    return BridgeLine(fd, std::move(watch));
}

std::unique_ptr<FdLine> OpenConnectSocketFileLine(const std::string& path, InputWatch watch, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must fit with its NUL; a longer one would name another socket, cut short.
    if (path.size() >= sizeof address.sun_path) {
        error = "cannot connect to " + path + ": the path is longer than a Unix socket's " +
                std::to_string(sizeof address.sun_path - 1) + " characters";
        return nullptr;
    }
    path.copy(address.sun_path, path.size());
    int failure = 0;
    const int fd = ConnectTo(AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<const sockaddr*>(&address),
                             socklen_t(sizeof address), failure);
    if (fd < 0) {
        error = ConnectFailure(path, failure);
        return nullptr;
    }
    return BridgeLine(fd, std::move(watch));
}

}  // namespace host
