// The clock in the status area's main page, kept up to date once a minute by the key poll.
#pragma once

namespace door {

// The first call only starts the clock; later calls redraw it when a minute has passed and
// the main page shows it.
void TickClock();
// The clock back to program start (a fresh run): the next TickClock starts it again.
void ResetStatusClock();

}  // namespace door
