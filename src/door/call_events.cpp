// The call's start and end as the door records them (see call_events.h).
#include "door/call_events.h"

#include <utility>

namespace door {
namespace {

struct CallEvents {
    bool started = false;
    CallEnd ended = CallEnd::NotEnded;
};

CallEvents events;

std::function<void()>& StartHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void AnnounceCallStart() {
    events.started = true;
    if (StartHook()) StartHook()();
}

bool CallHasStarted() { return events.started; }

void NoteCallEnd(CallEnd how) {
    if (events.ended == CallEnd::NotEnded) events.ended = how;
}

CallEnd HowTheCallEnded() { return events.ended; }

void SetCallStartHook(std::function<void()> hook) { StartHook() = std::move(hook); }

void ResetCallEvents() { events = {}; }

}  // namespace door
