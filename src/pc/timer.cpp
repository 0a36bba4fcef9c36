// Waiting on the machine's clock. Every wait is a service point before and after, and shows
// the screen and sends the serial output before the wait, so what the door wrote is on the
// terminal and on its way to the caller while it waits.
#include "pc/timer.h"

#include <algorithm>

#include "pc/machine_state.h"

namespace pc {

namespace {

ElapsedMicros OnBackendClock(LocalMicros deadline) { return deadline - Machine().clockSetting; }

}  // namespace

LocalMicros Now() {
    ServicePoint();
    return ClockReading();
}

LocalMicros ClockReading() { return MachineClock().Now() + Machine().clockSetting; }

void SleepUntil(LocalMicros deadline) {
    ServicePoint();
    PresentScreen();
    Clock& clock = MachineClock();
    // A backend may return early (a signal); the sleep goes on until the deadline is reached.
    while (true) {
        BeforeWait();
        clock.SleepUntil(OnBackendClock(deadline));
        if (ClockReading() >= deadline) break;
        ServicePoint();
    }
    ServicePoint();
    Machine().inputArrived = false;
    Machine().inputDueAt = 0;
}

void IdleUntil(LocalMicros deadline) {
    ServicePoint();
    MachineState& m = Machine();
    // A key waits, or a device took the caller's bytes since the last wait: nothing to idle for.
    if (!m.keyboard.empty() || m.inputArrived) {
        m.inputArrived = false;
        return;
    }
    // Bytes on their way along the caller's line end the wait when they are due.
    if (m.inputDueAt != 0) deadline = std::min(deadline, m.inputDueAt);
    PresentScreen();
    BeforeWait();
    MachineClock().IdleUntil(OnBackendClock(deadline));
    ServicePoint();
    m.inputArrived = false;
    m.inputDueAt = 0;
}

}  // namespace pc
