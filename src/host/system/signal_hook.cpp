// The signal hook. The handlers only set flags; here, at a service point, the program is in a
// state where it may end through DOS's program end or the door's CARRIER, so the log is whole
// and every destructor (the terminal's among them) runs.
#include "host/system/signal_hook.h"

#include <cstdint>

#include "door/call_events.h"
#include "door/timing.h"
#include "host/system/job_control.h"
#include "host/system/signals.h"
#include "pc/dos/dos.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace host {
namespace {

constexpr uint8_t kBreakVector = 0x23;   // DOS's Ctrl-C / Ctrl-Break vector

}  // namespace

void InstallSignalHook() {
    pc::InterruptHandler bootBreakHandler = pc::DosGetVector(kBreakVector);
    pc::AddServiceHook([bootBreakHandler] {
        ServeJobControl();
        if (TakeTerminateSignal()) {
            door::NoteCallEnd(door::CallEnd::Terminated);
            pc::DosProgramEnd(0);
        }
        if (TakeInterruptSignal() && pc::DosGetVector(kBreakVector) == bootBreakHandler) {
            pc::DosProgramEnd(0);
        }
        if (TakeHangupSignal()) door::CARRIER();
    });
}

}  // namespace host
