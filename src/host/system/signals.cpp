// Signal handlers. Everything a handler touches is a sig_atomic_t or a termios saved before
// the handler could run; tcsetattr, kill, signal and raise are async-signal-safe.
#include "host/system/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <iterator>

#include "host/system/saved_terminals.h"

namespace host {
namespace {

// Taken at the service point that acts on them.
volatile sig_atomic_t hangupFlag = 0;
volatile sig_atomic_t terminateFlag = 0;
volatile sig_atomic_t interruptFlag = 0;
// Never taken: once the BBS has hung up or asked the door to end, no send waits on the caller.
volatile sig_atomic_t hangUpNoted = 0;
volatile sig_atomic_t terminationNoted = 0;
// Counts the door's signals and lost lines; a wait skips its sleep only for one it has not yet
// seen, so a flag that cannot be taken yet (a service point already running) does not turn
// every later sleep into a spin.
volatile sig_atomic_t raisedCount = 0;
sig_atomic_t raisedCountSeen = 0;
volatile sig_atomic_t resizeFlag = 0;
volatile sig_atomic_t shellPid = 0;

// The waking signals' handlers put a byte in this pipe, and every wait watches its reading
// end: a signal that comes between the look at the flags and the wait ends the wait at once,
// without blocking the signals around each wait (two system calls per wait). -1 until the
// handlers are installed; the waits then block the signals around their look instead.
int wakePipe[2] = {-1, -1};

void RingWakePipe() {
    const int fd = wakePipe[1];
    if (fd < 0) return;
    const char byte = 0;
    (void)!write(fd, &byte, 1);   // a full pipe already wakes the wait
}

// Empties the pipe once a wait has woken on it.
void DrainWakePipe() {
    char bytes[64];
    while (read(wakePipe[0], bytes, sizeof bytes) == ssize_t(sizeof bytes)) {
    }
}

void OpenWakePipe() {
    if (wakePipe[0] >= 0) return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    wakePipe[0] = fds[0];
    wakePipe[1] = fds[1];
}

// Set once SIGPIPE is ignored: a write to a gone reader then fails with EPIPE and raises
// nothing, so it needs no guard.
bool sigpipeIgnored = false;

// Job control: the stop signal that came and is still to be acted on (0: none), and SIGCONT.
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t continueFlag = 0;

void PassToShell() {
    pid_t pid = shellPid;
    if (pid > 0) kill(pid, SIGHUP);
}

void OnSignal(int signalNumber) {
    int savedErrno = errno;
    switch (signalNumber) {
    case SIGHUP:
        hangupFlag = 1;
        hangUpNoted = 1;    // every line reports the lost carrier from now on
        raisedCount = raisedCount + 1;
        PassToShell();
        break;
    case SIGTERM:
        if (terminateFlag) {
            // The first SIGTERM was not acted on: the door is stuck. Put the terminals back
            // and die of the signal, as the sender expects.
            RestoreRememberedTerminals();
            signal(SIGTERM, SIG_DFL);
            raise(SIGTERM);
        }
        terminateFlag = 1;
        terminationNoted = 1;   // no send waits on the caller from now on
        raisedCount = raisedCount + 1;
        PassToShell();
        break;
    case SIGINT:
        interruptFlag = 1;
        raisedCount = raisedCount + 1;
        break;
    case SIGWINCH:
        resizeFlag = 1;
        break;
    case SIGTSTP:
        stopSignal = signalNumber;
        raisedCount = raisedCount + 1;
        break;
    case SIGCONT:
        continueFlag = 1;
        raisedCount = raisedCount + 1;
        break;
    default:
        break;
    }
    RingWakePipe();
    errno = savedErrno;
}

// SIGTTIN and SIGTTOU. Sent by the kernel, they mean the door read or set its controlling
// terminal from the background (or wrote there with tostop); that read or write is tried
// again the moment the handler returns and would raise the signal again, so the door could
// never reach the point where it acts on a flag. It stops right here instead, touching no
// terminal: the foreground job has it. Sent by someone else, they are a stop like SIGTSTP.
void OnTerminalAccessSignal(int signalNumber, siginfo_t* info, void*) {
    int savedErrno = errno;
    if (info != nullptr && info->si_code == SI_KERNEL) {
        StopWithDefaultAction(signalNumber);
    } else {
        stopSignal = signalNumber;
        raisedCount = raisedCount + 1;
        RingWakePipe();
    }
    errno = savedErrno;
}

bool Take(volatile sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

// What SIGHUP, SIGTERM, SIGINT and SIGPIPE had before the door's handlers (saved once).
constexpr int kDoorSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGPIPE};
struct sigaction savedActions[std::size(kDoorSignals)];
bool actionsSaved = false;

}  // namespace

void InstallSignalHandlers() {
    OpenWakePipe();
    if (!actionsSaved) {
        for (size_t i = 0; i < std::size(kDoorSignals); ++i) sigaction(kDoorSignals[i], nullptr, &savedActions[i]);
        actionsSaved = true;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    // Reads and writes resume after a handler; sleeps and polls still return with EINTR, which
    // is what ends a long wait early.
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigpipeIgnored = true;
    // A parent that started the door with these blocked (a threaded server's mask is inherited
    // across exec) would keep the hang-up from it for ever; one already pending comes now.
    sigset_t doorSignals;
    sigemptyset(&doorSignals);
    for (int n : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&doorSignals, n);
    sigprocmask(SIG_UNBLOCK, &doorSignals, nullptr);
}

void UninstallSignalHandlers() {
    if (!actionsSaved) return;
    for (size_t i = 0; i < std::size(kDoorSignals); ++i) sigaction(kDoorSignals[i], &savedActions[i], nullptr);
    actionsSaved = false;
    sigpipeIgnored = false;
    if (Take(hangupFlag)) raise(SIGHUP);
    if (Take(terminateFlag)) raise(SIGTERM);
    if (Take(interruptFlag)) raise(SIGINT);
}

bool SigpipeIgnored() { return sigpipeIgnored; }

void InstallJobControlHandlers() {
    OpenWakePipe();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int n : {SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU}) sigaddset(&action.sa_mask, n);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = nullptr;
    action.sa_sigaction = OnTerminalAccessSignal;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(SIGTTIN, &action, nullptr);
    sigaction(SIGTTOU, &action, nullptr);
}

void StopWithDefaultAction(int signalNumber) {
    struct sigaction byDefault {}, ours {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, &ours);
    sigset_t only, previous;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    // Blocked (inside its own handler) it waits for this; either way it is taken here, and the
    // process stops until SIGCONT.
    sigprocmask(SIG_UNBLOCK, &only, &previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(signalNumber, &ours, nullptr);
}

int TakeStopSignal() {
    const int signalNumber = stopSignal;
    stopSignal = 0;
    return signalNumber;
}

bool TakeContinueSignal() { return Take(continueFlag); }
bool JobControlPending() { return stopSignal != 0 || continueFlag != 0; }

void NoteLineLost() {
    hangupFlag = 1;
    raisedCount = raisedCount + 1;
}

bool HangUpNoted() { return hangUpNoted != 0; }
bool TerminationNoted() { return terminationNoted != 0; }

void RestoreTerminalsNow() { RestoreRememberedTerminals(); }

bool TakeHangupSignal() { return Take(hangupFlag); }
bool TakeTerminateSignal() { return Take(terminateFlag); }
bool TakeInterruptSignal() { return Take(interruptFlag); }
bool DoorSignalPending() { return hangupFlag || terminateFlag || interruptFlag; }
uint64_t DoorSignalsRaised() { return uint64_t(raisedCount); }

void InstallResizeHandler() {
    OpenWakePipe();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

bool TakeResizeSignal() { return Take(resizeFlag); }
bool ResizePending() { return resizeFlag != 0; }

const sigset_t& WakingSignals() {
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int n : {SIGHUP, SIGTERM, SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU}) sigaddset(&s, n);
        return s;
    }();
    return set;
}

int PollUnlessSignalled(pollfd* fds, nfds_t count, const timespec* timeout) {
    if (wakePipe[0] < 0) {
        // No wake pipe (the handlers are not installed): the waking signals are blocked while
        // their flags are looked at and let in only inside ppoll.
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &WakingSignals(), &previous);
        const bool unseen = raisedCount != raisedCountSeen && (DoorSignalPending() || JobControlPending());
        const int ready = unseen ? -1 : ppoll(fds, count, timeout, &previous);
        raisedCountSeen = raisedCount;   // what came during ppoll ended it
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return ready;
    }
    if (raisedCount != raisedCountSeen && (DoorSignalPending() || JobControlPending())) {
        raisedCountSeen = raisedCount;
        DrainWakePipe();
        errno = EINTR;
        return -1;
    }
    // The caller's descriptors and the wake pipe last; a handful at the most.
    constexpr nfds_t kMost = 15;
    pollfd all[kMost + 1];
    const nfds_t used = count < kMost ? count : kMost;
    for (nfds_t i = 0; i < used; ++i) all[i] = fds[i];
    all[used] = pollfd{wakePipe[0], POLLIN, 0};
    int ready = ppoll(all, used + 1, timeout, nullptr);
    const int error = errno;
    raisedCountSeen = raisedCount;   // what came during the wait ended it
    for (nfds_t i = 0; i < used; ++i) fds[i].revents = all[i].revents;
    if (ready > 0 && all[used].revents != 0) {
        DrainWakePipe();
        --ready;
        if (ready == 0) {
            errno = EINTR;   // woken by a signal alone, as ppoll reports it
            return -1;
        }
    }
    errno = error;
    return ready;
}

void SetShellProcess(pid_t pid) { shellPid = pid; }

}  // namespace host
