// The clock in the status area's main page, kept up to date once a minute by the key poll.
#include "door/status_clock.h"

#include <cstdint>

#include "door/session.h"
#include "door/timing.h"
#include "drivers/console.h"

namespace door {

namespace {

struct ClockState {
    bool started = false;
    int32_t lastUpdate = 0;   // GETTIME of the last clock update
};

ClockState clockState;

constexpr int32_t kClockInterval = 60;
// The main page shows the clock in its first row (row 23), columns 74 to 78.
constexpr uint16_t kClockPosition = 23 * 256 + 74;

}  // namespace

void TickClock() {
    const int32_t now = GETTIME();
    if (!clockState.started) {
        clockState.lastUpdate = now;
        clockState.started = true;
        return;
    }
    if (session.clockShown == 0) return;
    if (int64_t(now) - clockState.lastUpdate < kClockInterval) return;
    clockState.lastUpdate = now;
    session.statusClock = ClockText().substr(0, 5);
    const uint16_t cursor = drivers::ConsoleGetCursor();
    drivers::ConsoleSetCursor(kClockPosition);
    drivers::ConsoleWriteAt(session.statusClock);
    drivers::ConsoleSetCursor(cursor);
}

void ResetStatusClock() { clockState = ClockState{}; }

}  // namespace door
