// The two moments of a call that the world outside the door may want to hear of: the call has
// started (the persona has chosen its greeting) and the call has ended, and how. The door only
// records them; whoever runs the door decides what to do with them.
#pragma once

namespace door {

// How a call ended. The first way noted holds: a hang-up during the "Returning to" pause after
// a bye is still a bye.
enum class CallEnd { NotEnded, Bye, OperatorReturn, TimeUsedUp, LostCarrier, Failure, Terminated };

// Called once the greeting is chosen; runs the host's onCallStart, if it gave one.
void AnnounceCallStart();
// Whether AnnounceCallStart ran in this run.
bool CallHasStarted();

void NoteCallEnd(CallEnd how);
CallEnd HowTheCallEnded();

// This run's record of the call back to its start (part of the door layer's reset).
void ResetCallEvents();

}  // namespace door
