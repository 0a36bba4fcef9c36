// The one session record of the run, and the reset of the whole door layer for a fresh run.

#include "door/session.h"

#include "door/caller_keys.h"
#include "door/config.h"
#include "door/doorio.h"
#include "door/status_clock.h"
#include "door/timing.h"
#include "drivers/reset.h"

namespace door {

DoorSession session;

void ResetDoorLayer() {
    session = {};
    CloseConfig();   // the configuration reader's record
    ResetTiming();
    ResetDoorIo();
    ResetCallerKeys();
    ResetStatusClock();
    drivers::ResetDriverLayer();
}

}  // namespace door
