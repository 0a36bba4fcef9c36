// Waiting on the machine's clock. Every wait is a service point and draws the screen first.
#pragma once

#include "pc/backends.h"

namespace pc {

// The machine's clock: the local date and time it was set to at boot, carried forward by the
// elapsed time since (pc::Clock). Every deadline of the door is on it.
LocalMicros Now();
// The same reading without a service point, for the devices inside one.
LocalMicros ClockReading();
void SleepUntil(LocalMicros deadline);
void IdleUntil(LocalMicros deadline);

}  // namespace pc
