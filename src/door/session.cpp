// The one session record of the run, and the reset of the whole door layer for a fresh run:
// each record is assigned a fresh one, so a field added to it is reset with it.

#include "door/session.h"

#include "door/call_events.h"
#include "door/caller_keys.h"
#include "door/config.h"
#include "door/doorio.h"
#include "door/status_clock.h"
#include "door/timing.h"
#include "drivers/drivers_reset.h"

namespace door {

DoorSession session;

void ResetDoorLayer() {
    session = {};
    ResetConfigReader();
    ResetTiming();
    ResetDoorIo();
    ResetCallerKeys();
    ResetStatusClock();
    ResetCallEvents();
    drivers::ResetDriverLayer();
}

}  // namespace door
