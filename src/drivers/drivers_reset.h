// The drivers layer's one reset: every driver back to its state at program start.
#pragma once

namespace drivers {

// The console driver's registered flag dropped and the serial port closed state, as at
// program start (a fresh run). The lost-carrier exit stays set.
void ResetDriverLayer();

}  // namespace drivers
