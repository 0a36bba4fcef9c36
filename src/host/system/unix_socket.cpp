// Unix-domain socket addresses and whole sends.
#include "host/system/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "host/system/steady_clock.h"

namespace host {

bool UnixAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The path and its ending NUL must both fit: with Linux's 108-byte sun_path, 107 bytes is the
    // longest taken.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/log" the slash is at 0, and substr would give an empty string instead of the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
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
            // Part of the bytes may already be sent; a full buffer on a non-blocking socket also
            // ends here.
            return false;
        }
    }
    return true;
}

size_t ReceiveBefore(int fd, uint8_t* buffer, size_t size, int64_t deadlineMillis) {
    while (true) {
        // Worked out anew on each pass, so retries share one deadline.
        const int64_t left = deadlineMillis - SteadyMillis();
        if (left <= 0) return 0;
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;
        // Readiness can be gone by now; without MSG_DONTWAIT a blocking socket could wait past the
        // deadline.
        const ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // End of stream and errors give 0, just as a timeout does.
        return n > 0 ? size_t(n) : 0;
    }
}

}  // namespace host
