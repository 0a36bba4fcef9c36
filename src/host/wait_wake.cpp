// The self-pipe behind the waits' wake-up.
#include "host/wait_wake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {
namespace {

// Written by handlers: plain ints set once before any handler can run.
volatile sig_atomic_t readEnd = -1;
volatile sig_atomic_t writeEnd = -1;

}  // namespace

void PrepareWaitWake() {
    if (readEnd >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd = fds[0];
    writeEnd = fds[1];
}

void WakeTheWaits() {
    const int fd = writeEnd;
    if (fd < 0) return;
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake that no wait has taken: nothing is lost.
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    errno = savedErrno;
}

int WaitWakeDescriptor() { return readEnd; }

void TakeWaitWakes() {
    const int fd = readEnd;
    if (fd < 0) return;
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace host
