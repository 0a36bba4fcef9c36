// The once-a-second carrier look (see carrier_watch.h), timed on the monotonic clock: service
// points come thousands of times a second while the door types, and a look is system calls.
#include "host/line/carrier_watch.h"

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "host/system/real_clock.h"
#include "host/system/steady_clock.h"
#include "pc/machine.h"

namespace host {
namespace {

// A little under a second, so that an idle door's once-a-second wake always looks.
constexpr int64_t kLookEveryMs = 900;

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
        // A line whose carrier its descriptors alone tell takes what the last wait found on
        // them as the look, with no system call of its own (FdLine::Carrier).
        for (pc::Line* line : lines) (void)line->Carrier();
    });
}

}  // namespace host
