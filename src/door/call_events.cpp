// The call's start and end as the door records them (see call_events.h).
#include "door/call_events.h"

#include "door/session.h"

namespace door {
namespace {

struct CallEvents {
    bool started = false;
    CallEnd ended = CallEnd::NotEnded;
};

CallEvents events;

}  // namespace

void AnnounceCallStart() {
    events.started = true;
    if (session.host.onCallStart) session.host.onCallStart();
}

bool CallHasStarted() { return events.started; }

void NoteCallEnd(CallEnd how) {
    if (events.ended == CallEnd::NotEnded) events.ended = how;
}

CallEnd HowTheCallEnded() { return events.ended; }

void ResetCallEvents() { events = {}; }

}  // namespace door
