// The caller's time: a warning once at five minutes or fewer, the way out when none are left.
#include "door/time_left.h"

#include <cstdint>

#include "door/call_events.h"
#include "door/doorio.h"
#include "door/numbers.h"
#include "door/session.h"
#include "door/timing.h"
#include "drivers/console.h"

namespace door {

namespace {

constexpr int16_t kWarningNotArmed = 0;
constexpr int16_t kWarningArmed = 1;
constexpr int16_t kWarningGiven = 2;
constexpr int16_t kWarningMinutes = 5;

}  // namespace

void CheckTimeLeft() {
    // The operator's chat is not charged; its time is credited when it ends.
    if (session.chatActive != 0) return;
    // A local call never gets the warning.
    if (session.localMode == 0 && session.fiveMinuteWarning == kWarningNotArmed) {
        session.fiveMinuteWarning = kWarningArmed;
    }
    const int64_t elapsedSeconds = int64_t(GETTIME()) - session.sessionStart;
    const double minutes = double(int32_t(session.timeAdjustMinutes) + session.minutesRemaining) -
                           double(elapsedSeconds) / 60.0;
    session.minutesLeft = RoundHalfEven16(minutes);

    if (session.minutesLeft <= 0) {
        NoteCallEnd(CallEnd::TimeUsedUp);
        WriteAnsi("\x1b[0;1;31m");
        drivers::ConsoleWrite(session.expiredText);
        WriteAnsi("\x1b[0;1;33m");
        LEAVE();
    }
    if (session.minutesLeft <= kWarningMinutes && session.fiveMinuteWarning == kWarningArmed) {
        session.fiveMinuteWarning = kWarningGiven;
        drivers::ConsoleWrite(session.warningText);
    }
}

}  // namespace door
