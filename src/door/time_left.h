// The caller's time: the five-minute warning and the way out when no time is left.
#pragma once

namespace door {

// Run on every key poll: recomputes minutesLeft, warns once (remote calls only) and leaves
// when the time is up (LEAVE, which does not return; also inside a waiting send, through
// ServeWhileSending). Not charged while the operator's chat runs.
void CheckTimeLeft();

}  // namespace door
