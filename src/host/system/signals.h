// The signals a BBS sends its door, taken in handlers that only set flags (and, on a second
// SIGTERM, restore the terminals and die): SIGHUP is a lost carrier, SIGTERM ends the door at
// once, SIGINT ends it until the door makes Ctrl-C harmless. The flags are acted on at the
// machine's next service point, where the program can end in its orderly way.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>

namespace host {

// Installs the handlers for SIGHUP, SIGTERM and SIGINT, and ignores SIGPIPE so that a caller
// gone from a pipe or socket shows as a write error (a lost carrier) instead of killing the door.
// The three are unblocked then, should the door's parent have left them blocked.
void InstallSignalHandlers();
// For a command that is not the door (--check, who, --help): SIGHUP, SIGTERM, SIGINT and SIGPIPE
// get back what they had before InstallSignalHandlers, and one of the first three that came
// meanwhile is raised again, so that it ends the command as it would have.
void UninstallSignalHandlers();
// True once InstallSignalHandlers has set SIGPIPE to be ignored.
bool SigpipeIgnored();

// Every other signal whose default action ends the process (SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU,
// the real-time signals, ...) still ends it, after the terminals have their modes back.
// SIGXFSZ is ignored instead: a write past the file-size limit then fails like a full disk, so
// the log's half-written line is taken back and the door ends in its orderly way. A signal that
// was ignored or handled when the door started (by its parent, or by a sanitizer) is left so.
void InstallFatalSignalHandlers();

// From a handler about to end the process: the saved modes back on every terminal the door
// changed (see saved_terminals.h; async-signal-safe).
void RestoreTerminalsNow();

// Job control. SIGTSTP (and SIGTTIN or SIGTTOU sent with kill) sets a flag that the door acts
// on where it acts on its other signals (see job_control.h); SIGCONT sets one too. SIGTTIN and
// SIGTTOU that the kernel sends because the door touched its terminal from the background stop
// the door in the handler, since the access that raised them is retried at once.
// Installed once the waits of the start-up are over (waiting for a caller, connecting), which a
// handled signal would end: until then a stop is the kernel's own, with no terminal raw yet.
void InstallJobControlHandlers();
// The stop signal to act on (SIGTSTP, SIGTTIN, SIGTTOU), or 0; taken once.
int TakeStopSignal();
// SIGCONT has come since the last take.
bool TakeContinueSignal();
// A stop or continue is waiting to be acted on.
bool JobControlPending();
// Stops the process with the signal's default action, as if no handler were installed, and
// returns once it is continued (at once in an orphaned process group, whose stops the kernel
// discards). Async-signal-safe.
void StopWithDefaultAction(int signalNumber);

// A line found its caller gone (end of file, hang-up, an error, DCD dropped): the same
// lost-carrier flag as SIGHUP is raised, so no wait begins before the door has acted on it.
void NoteLineLost();

// Each takes its flag: true once per signal received (or lost line noted) since the last take.
bool TakeHangupSignal();
bool TakeTerminateSignal();
bool TakeInterruptSignal();
// Sticky: SIGHUP has come (every line reports a lost carrier from then on), or SIGTERM has
// (no send waits on the caller from then on).
bool HangUpNoted();
bool TerminationNoted();
// True while a signal that the next service point acts on has come and not been taken yet.
bool DoorSignalPending();
// How many of the door's signals and lost lines have come so far (it only grows).
uint64_t DoorSignalsRaised();

// SIGWINCH: the terminal's size changed. The handler sets a flag that the terminal takes.
void InstallResizeHandler();
bool TakeResizeSignal();
bool ResizePending();

// The signals whose handlers end an idle wait (the door's signals, SIGWINCH and the job-control
// signals): a wait blocks them while it looks at their flags and lets them in only inside
// ppoll, so none is missed between the look and the wait.
const sigset_t& WakingSignals();

// ppoll on the descriptors (timeout nullptr: no limit) unless one of the door's signals (or a
// lost line, a stop or a continue) has come since the last such wait and its flag is still
// up. The waking signals' handlers ring a pipe that the wait watches too, so none is missed
// between the look and the wait (before the handlers are installed, the signals are blocked
// around the look instead). -1 with no wait when a flag was up; else what ppoll returned (-1
// with EINTR also when a signal ended it). At most 15 descriptors.
int PollUnlessSignalled(pollfd* fds, nfds_t count, const timespec* timeout);

// The operator's shell, while it runs: SIGHUP and SIGTERM are passed on to it as SIGHUP, so
// that the door can end. 0 when none runs.
void SetShellProcess(pid_t pid);

}  // namespace host
