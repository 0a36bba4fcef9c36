// Unix-domain socket addresses, connections that never block and whole sends.
#include "host/system/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "host/system/signals.h"
#include "host/system/steady_clock.h"

namespace host {
namespace {

// Waits for the events on fd until the deadline; 1 when they came, 0 late, -1 for a signal.
int WaitFor(int fd, short events, int64_t deadlineMillis) {
    while (true) {
        const int64_t left = deadlineMillis - SteadyMillis();
        if (left <= 0) return 0;
        pollfd watched{fd, events, 0};
        const timespec timeout{time_t(left / 1000), long(left % 1000 * 1'000'000)};
        const int ready = PollUnlessSignalled(&watched, 1, &timeout);
        if (ready > 0) return 1;
        if (ready == 0) return 0;
        if (errno == EINTR && DoorSignalPending()) return -1;
        if (errno != EINTR) return 0;
    }
}

}  // namespace

bool UnixAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

OwnedFd ConnectUnix(const std::string& path, int64_t deadlineMillis, int& error) {
    sockaddr_un address;
    if (!UnixAddress(path, address)) {
        error = ENAMETOOLONG;
        return OwnedFd();
    }
    OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        error = errno;
        return OwnedFd();
    }
    int done = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (done != 0 && errno == EINTR) done = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (done == 0) return fd;
    if (errno != EINPROGRESS) {
        error = errno;
        return OwnedFd();
    }
    const int ready = WaitFor(fd.Get(), POLLOUT, deadlineMillis);
    if (ready <= 0) {
        error = ready < 0 ? EINTR : ETIMEDOUT;
        return OwnedFd();
    }
    int outcome = 0;
    socklen_t size = sizeof outcome;
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &outcome, &size) != 0) outcome = errno;
    if (outcome != 0) {
        error = outcome;
        return OwnedFd();
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes, int flags) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, flags | MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

size_t ReceiveBefore(int fd, uint8_t* buffer, size_t size, int64_t deadlineMillis) {
    while (true) {
        if (WaitFor(fd, POLLIN, deadlineMillis) <= 0) return 0;
        const ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return n > 0 ? size_t(n) : 0;
    }
}

}  // namespace host
