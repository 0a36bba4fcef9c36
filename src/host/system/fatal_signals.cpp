// The signals whose default action ends the process, other than the three a BBS uses to end
// its door (see signals.h). The handler only restores terminal modes (tcsetattr is
// async-signal-safe) and lets the signal's default action end the door, so whoever sent it
// sees the door die of it as before.
#include <signal.h>

#include "host/system/signals.h"

namespace host {
namespace {

// Signals that end the process by default and have no handling of their own in the door.
// SIGHUP, SIGTERM and SIGINT have their own handlers, SIGPIPE and SIGXFSZ are ignored, SIGKILL
// cannot be caught; the real-time signals are added from SIGRTMIN to SIGRTMAX.
constexpr int kFatalByDefault[] = {
    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
    SIGSYS,  SIGTRAP, SIGABRT, SIGILL,  SIGFPE,    SIGSEGV, SIGBUS,  SIGSTKFLT,
};

void RestoreAndEnd(int signalNumber) {
    RestoreTerminalsNow();
    // SA_RESETHAND has put the default action back and the signal is blocked in here: it ends
    // the process as soon as the handler returns. A fault (SIGSEGV and the like) ends it when
    // the faulting instruction runs again.
    raise(signalNumber);
}

void TakeOver(int signalNumber) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0) return;
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO)) return;
    struct sigaction action {};
    action.sa_handler = RestoreAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void InstallFatalSignalHandlers() {
    for (int signalNumber : kFatalByDefault) TakeOver(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) TakeOver(signalNumber);
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace host
