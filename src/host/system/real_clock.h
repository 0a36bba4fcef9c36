// The Linux clock: local wall-clock time, sleeping and idling with ppoll(), idling also on the
// descriptors that bring input (the caller's line, the operator's terminal).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <poll.h>

#include "host/system/local_offset.h"
#include "pc/backends.h"

namespace host {

// Counts the waits after which input may have arrived (every sleep, and every idle wait that
// did not simply run out with nothing readable), the door's signals, and the lines that found
// their caller gone. Lines report it as their input epoch.
uint64_t InputEpoch();
// Counts the sleeps a watched line's hang-up ended: the carrier look runs at once when it moves.
uint64_t HangUpsSeen();
// A line found its caller gone: the devices must look at it again.
void MoveInputEpoch();

class RealClock : public pc::Clock {
public:
    pc::LocalMicros Now() override;
    // Returns early when a signal handler ran (also one that ran just before), a line found
    // its caller gone, or a line watched for its hang-up reports one, so that it is seen at the
    // next service point; and after a second at the most.
    void SleepUntil(pc::LocalMicros deadline) override;
    void IdleUntil(pc::LocalMicros deadline) override;
    // Descriptors whose readability ends an idle wait. A descriptor that reported end of file
    // or hang-up is dropped by its owner so that an idle door never spins on it.
    void WatchForInput(int fd);
    void StopWatching(int fd);
    // Descriptors of the caller's line whose hang-up ends a sleep too (a pause while the
    // persona types, WAIT, a hold), so that a caller who goes is seen at once in every state.
    // Each descriptor ends one sleep so: the line then looks at its carrier (see HangUpsSeen).
    void WatchForHangUp(int fd);
    void StopWatchingForHangUp(int fd);
    // Descriptors whose readability ends a sleep as well (the operator socket's, so that a
    // question is answered within a pause); the service point after the sleep serves them.
    void WatchDuringSleep(int fd);
    void StopWatchingDuringSleep(int fd);
    // Asked at every idle wait: microseconds until an input source must be looked at again
    // although nothing arrived (the key decoder's lone ESC), or negative for no such time.
    void SetWakeHint(std::function<int64_t()> hint);
private:
    struct HangUpWatch {
        int fd;
        bool seen;   // it ended a sleep already
    };
    // Waits for one of the descriptors or a waking signal, at most micros; true unless it ran
    // out.
    bool Wait(std::vector<pollfd>& fds, int64_t micros);

    std::vector<int> watched_;
    std::vector<HangUpWatch> hangUpWatched_;
    std::vector<int> sleepWatched_;
    std::function<int64_t()> wakeHint_;
    LocalOffset localOffset_;
};

}  // namespace host
