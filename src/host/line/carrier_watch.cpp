// The once-a-second carrier look (see carrier_watch.h), timed on the monotonic clock: service
// points come thousands of times a second while the door types, and a look is system calls.
#include "host/line/carrier_watch.h"

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "host/line/fd_line.h"
#include "host/line/tty_line.h"
#include "host/system/real_clock.h"
#include "host/system/steady_clock.h"
#include "pc/machine.h"

namespace host {
namespace {

// A little under a second, so that an idle door's once-a-second wake always looks.
constexpr int64_t kLookEveryMs = 900;
// A wait that ran out this recently stands for a look now: the service point follows it.
constexpr int64_t kWaitStandsForALookMicros = 100'000;

// A line whose carrier its descriptors alone tell (not a serial device, whose DCD is asked
// for) has been looked at by a wait that watched them and ran out with nothing on them.
bool LookedAtByTheWait(pc::Line* line) {
    const FdLine* fdLine = dynamic_cast<const FdLine*>(line);
    if (fdLine == nullptr || dynamic_cast<const TtyLine*>(line) != nullptr) return false;
    return QuietInLastWait(fdLine->InputFd(), kWaitStandsForALookMicros) &&
           QuietInLastWait(fdLine->OutputFd(), kWaitStandsForALookMicros);
}

}  // namespace

void InstallCarrierWatch(std::vector<pc::Line*> lines) {
    lines.erase(std::remove(lines.begin(), lines.end(), nullptr), lines.end());
    if (lines.empty()) return;
    int64_t lastLook = SteadyMillis();
    uint64_t hangUpsLookedAt = HangUpsSeen();
    pc::AddServiceHook([lines, lastLook, hangUpsLookedAt]() mutable {
        const int64_t now = SteadyMillis();
        // A sleep that a line's hang-up ended is looked into at once.
        const bool hangUp = HangUpsSeen() != hangUpsLookedAt;
        if (now - lastLook < kLookEveryMs && !hangUp) return;
        lastLook = now;
        hangUpsLookedAt = HangUpsSeen();
        for (pc::Line* line : lines) {
            if (!hangUp && LookedAtByTheWait(line)) continue;
            (void)line->Carrier();
        }
    });
}

}  // namespace host
