// The look at the caller's line while the door does not send: about once a second, at a
// service point, each line is asked whether its carrier holds (and at once after a sleep that
// a line's hang-up ended). A line that finds its caller gone (DCD dropped on a serial device,
// a hang-up its descriptor reports) raises the lost-carrier flag itself, so the door ends as
// on SIGHUP. An idle door reaches a service
// point once a second anyway, so the look adds no wake-ups; and for a line whose carrier its
// descriptors alone tell, the wait that brought the service point watched them, so a wait that
// ran out with nothing on them is the look, and no system call is made for it.
#pragma once

#include <vector>

#include "pc/backends.h"

namespace host {

// Installs the look on the current machine (after BootMachine, before the signal hook, so
// that the flag a look raises is acted on at the same service point). Null lines are left out.
void InstallCarrierWatch(std::vector<pc::Line*> lines);

}  // namespace host
