// The Linux clock: local wall-clock time, sleeping with clock_nanosleep, idling with poll()
// on the descriptors that bring input (the caller's line, the operator's terminal).
#pragma once

#include <vector>

#include "pc/backends.h"

namespace host {

class RealClock : public pc::Clock {
public:
    pc::LocalMicros Now() override;
    void SleepUntil(pc::LocalMicros deadline) override;
    void IdleUntil(pc::LocalMicros deadline) override;
    // Descriptors whose readability ends an idle wait. A descriptor that reported end of file
    // or hang-up is dropped by its owner so that an idle door never spins on it.
    void WatchForInput(int fd);
    void StopWatching(int fd);
private:
    std::vector<int> watched_;
};

}  // namespace host
