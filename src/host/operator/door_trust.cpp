// The rule of door_trust.h, on the kernel's word for who listens (SO_PEERCRED).
#include "host/operator/door_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/system/unix_socket.h"

namespace host {

bool ListenerOf(int fd, ucred& listener) {
    socklen_t size = sizeof listener;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &listener, &size) == 0;
}

bool TrustedListener(uid_t uid, const std::string& socketPath) {
    if (uid == 0 || uid == getuid()) return true;
    struct stat directory {};
    return stat(DirectoryOf(socketPath).c_str(), &directory) == 0 && uid == directory.st_uid;
}

}  // namespace host
