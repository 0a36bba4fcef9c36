// One look at a descriptor the test reads from: a socket, a pipe or a pseudo-terminal's master.
#pragma once

#include <string>

namespace sim {

enum class ReadOutcome {
    Bytes,     // bytes were appended
    Nothing,   // none came within the wait (or the read was interrupted)
    Ended,     // the other side has gone: the end, or EIO once a pseudo-terminal's slave is closed
};

// Waits at most timeoutMs (0: not at all) for the descriptor to be readable and appends what
// one read takes.
ReadOutcome ReadAvailable(int fd, std::string& into, int timeoutMs);

}  // namespace sim
