// Waiting on the machine's clock. Every wait is a service point and draws the screen first.
#pragma once

#include "pc/backends.h"

namespace pc {

LocalMicros Now();
void SleepUntil(LocalMicros deadline);
void IdleUntil(LocalMicros deadline);

}  // namespace pc
