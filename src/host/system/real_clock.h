// The Linux clock: elapsed time from the monotonic clock, the local date and time from the wall
// clock, sleeping and idling with ppoll(), idling also on the descriptors that bring input (the
// caller's line, the operator's terminal).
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

// What the last wait (a sleep or an idle wait) saw on one of its descriptors: the events it
// asked for, those it reported, and which wait it was (they are numbered). A line asks this
// before a system call of its own: until the input epoch moves, nothing can have told the host
// of a change, so what the wait reported is what a poll would say now (readable data read
// since aside, which is why the wait's number is there).
struct WaitFinding {
    short asked = 0;
    short reported = 0;
    uint64_t wait = 0;
};
// False when the last wait did not look at fd, ended by a signal before it could report, or
// the input epoch has moved since.
bool LastWaitFound(int fd, WaitFinding& finding);
// The number of the last wait so far (0 before the first): a line trusts only the waits made
// while it was open, the descriptor being its own then.
uint64_t WaitsMade();

class RealClock : public pc::Clock {
public:
    // The monotonic clock, which a step of the wall clock (by hand, by NTP) does not move.
    pc::ElapsedMicros Now() override;
    // The wall clock in the local zone (its offset kept from one second to the next).
    pc::LocalMicros LocalTime() override;
    // Returns early when a signal handler ran (also one that ran just before), a line found
    // its caller gone, or a line watched for its hang-up reports one, so that it is seen at the
    // next service point; and after a second at the most.
    void SleepUntil(pc::ElapsedMicros deadline) override;
    void IdleUntil(pc::ElapsedMicros deadline) override;
    // Descriptors whose readability ends an idle wait. A descriptor that reported end of file
    // or hang-up is dropped by its owner so that an idle door never spins on it.
    void WatchForInput(int fd);
    void StopWatching(int fd);
    // Descriptors of the caller's line whose hang-up ends a sleep and an idle wait too (a pause
    // while the persona types, WAIT, a hold), so that a caller who goes is seen at once in
    // every state.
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
    // Adds the hang-up watches not yet seen to a wait's descriptors.
    void AddHangUpWatches(std::vector<pollfd>& fds) const;
    // Marks the hang-up watches whose descriptors the wait found gone as seen.
    void NoteHangUps(const std::vector<pollfd>& fds);
    // Keeps what the wait just made found on its descriptors, for LastWaitFound.
    void NoteWaitReport(const std::vector<pollfd>& fds);

    std::vector<int> watched_;
    std::vector<HangUpWatch> hangUpWatched_;
    std::vector<int> sleepWatched_;
    std::function<int64_t()> wakeHint_;
    bool waitReported_ = false;   // the last Wait's poll answered (no signal cut it short)
    LocalOffset localOffset_;
};

}  // namespace host
