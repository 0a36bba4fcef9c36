// One poll and one read of a descriptor, with the end told apart from a wait that found nothing.
#include "support/descriptor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

ReadOutcome ReadAvailable(int fd, std::string& into, int timeoutMs) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, timeoutMs) <= 0) return ReadOutcome::Nothing;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, size_t(n));
        return ReadOutcome::Bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadOutcome::Nothing;
    return ReadOutcome::Ended;
}

}  // namespace sim
