// The service hook that turns the signals' flags into the door's own ways out.
#pragma once

namespace host {

// Installs the hook on the current machine (after BootMachine). At every service point: a
// job-control stop or continue is served (job_control.h);
// SIGTERM ends the program (code 0); SIGINT does the same while the Ctrl-C vector is still the
// one the machine booted with, and nothing once the door has made Ctrl-C harmless; SIGHUP is
// the lost carrier (CARRIER).
void InstallSignalHook();

}  // namespace host
