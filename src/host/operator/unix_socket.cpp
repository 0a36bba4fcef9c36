// Unix-domain socket addresses and whole sends.
#include "host/operator/unix_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace host {

bool UnixAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The size test leaves room for the terminating zero that the copy below takes along as its
    // extra byte. An address that begins with a zero byte is no file path to Linux, so an empty
    // path is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// "/run/a.sock" gives "/run", "/a.sock" gives "/" and "a.sock" gives ".".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool SendAll(int fd, const std::string& bytes, int flags) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A send may take only part: with 4 of 10 bytes gone, the next one starts at offset 4.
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

}  // namespace host
