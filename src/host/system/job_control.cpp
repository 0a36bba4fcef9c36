// Job control's stop and resume, in the program's normal flow.
#include "host/system/job_control.h"

#include <algorithm>
#include <vector>

#include "host/system/saved_terminals.h"
#include "host/system/signals.h"

namespace host {
namespace {

std::vector<StoppableTerminal*>& Terminals() {
    static std::vector<StoppableTerminal*> terminals;
    return terminals;
}

}  // namespace

void AddStoppableTerminal(StoppableTerminal* terminal) {
    std::vector<StoppableTerminal*>& terminals = Terminals();
    if (std::find(terminals.begin(), terminals.end(), terminal) == terminals.end()) terminals.push_back(terminal);
}

void RemoveStoppableTerminal(StoppableTerminal* terminal) {
    std::vector<StoppableTerminal*>& terminals = Terminals();
    terminals.erase(std::remove(terminals.begin(), terminals.end(), terminal), terminals.end());
}

bool ServeJobControl() {
    const int stopSignal = TakeStopSignal();
    const bool continued = TakeContinueSignal();
    if (stopSignal == 0 && !continued) return false;
    if (stopSignal != 0) {
        for (StoppableTerminal* terminal : Terminals()) terminal->SuspendForStop();
        StopWithDefaultAction(stopSignal);   // returns once continued
        TakeContinueSignal();   // the continue that ended this stop is served below
    }
    for (StoppableTerminal* terminal : Terminals()) terminal->ResumeAfterStop();
    ReassertCallerLineModes();
    // Continued in the background, the door was stopped again while resuming; the continue that
    // brought it to the foreground has been served by this resume.
    TakeContinueSignal();
    return true;
}

}  // namespace host
