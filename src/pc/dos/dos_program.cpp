// DOS services around the program: the command interpreter, the error output, program end.
#include "pc/dos/dos.h"
#include "pc/machine_state.h"

namespace pc {

void DosRunCommandInterpreter() {
    ServicePoint();
    MachineState& m = Machine();
    Terminal* terminal = m.backends.terminal;
    if (terminal == nullptr) throw RuntimeFailure("No local terminal for the command interpreter");
    BeforeWait();   // the caller gets what was sent before the shell holds the door
    const bool started = terminal->RunShell(CurrentLinuxDirectory());
    // The shell had the terminal: the next present draws the screen whatever changed.
    if (MachineIfRunning() == &m) m.presentedValid = false;
    ServicePoint();
    if (!started) throw RuntimeFailure("The command interpreter could not be started");
}

void DosWriteErrorLine(const std::string& text) {
    if (MachineState* m = MachineIfRunning(); m && m->backends.errorOutput) m->backends.errorOutput(text);
}

bool DosHasLocalTerminal() {
    MachineState* m = MachineIfRunning();
    return m != nullptr && m->backends.terminal != nullptr && m->backends.terminal->HasLocalScreen();
}

void DosProgramEnd(int code) {
    if (MachineState* m = MachineIfRunning()) {
        // What the door wrote last is on the screen and on its way to the caller.
        PresentScreen();
        BeforeWait();
        if (m->backends.line != nullptr) m->backends.line->Flush();
    }
    throw ProgramEnd{code};
}

}  // namespace pc
