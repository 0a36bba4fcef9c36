// The console terminal. Raw mode is entered once and left on every way out: the destructor
// restores, the signal handlers know the saved modes, and the operator's shell gets the
// terminal in its normal mode.
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/system/raw_mode.h"
#include "host/system/saved_terminals.h"
#include "host/system/signals.h"
#include "host/system/standard_error.h"
#include "host/system/steady_clock.h"

namespace host {
namespace {

constexpr const char* kShellFallback = "/bin/sh";
constexpr const char* kHandOver = "\x1b[0m\x1b[?25h\x1b[H\x1b[2J";   // plain, cleared, cursor on

// Whether the two descriptors are one terminal (a console opened as /dev/tty is the terminal
// behind it, which TIOCGDEV names).
bool SameTerminal(int a, int b) {
    unsigned int deviceA = 0, deviceB = 0;
    return isatty(a) && isatty(b) && ioctl(a, TIOCGDEV, &deviceA) == 0 && ioctl(b, TIOCGDEV, &deviceB) == 0 &&
           deviceA == deviceB;
}

// The shell started in the child of fork(): only async-signal-safe calls until exec.
[[noreturn]] void ExecShell(int consoleFd, bool controlling, const char* shell, const char* directory,
                            int statusFd) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!controlling) {
        // A console that is not the door's terminal becomes the shell's own, where it can be.
        setsid();
        ioctl(consoleFd, TIOCSCTTY, 0);
    }
    dup2(consoleFd, 0);
    dup2(consoleFd, 1);
    dup2(consoleFd, 2);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);   // the caller's line stays the door's
    int error = 0;
    if (chdir(directory) != 0) {
        error = errno;
    } else {
        execl(shell, shell, static_cast<char*>(nullptr));
        error = errno;
    }
    ssize_t ignored = write(statusFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

}  // namespace

ConsoleTerminal::ConsoleTerminal(int fd, RealClock& clock) : fd_(fd), clock_(clock) {
    controlling_ = tcgetsid(fd_.Get()) == getsid(0);
}

ConsoleTerminal::~ConsoleTerminal() {
    Restore();
    clock_.StopWatching(fd_.Get());
}

bool ConsoleTerminal::SetRaw() {
    termios raw = RawModes(saved_, RawUse::Console);
    return tcsetattr(fd_.Get(), TCSANOW, &raw) == 0;
}

bool ConsoleTerminal::EnterRawMode(std::string& error) {
    if (tcgetattr(fd_.Get(), &saved_) != 0) {
        error = std::string("cannot read the console's modes: ") + std::strerror(errno);
        return false;
    }
    RememberTerminal(fd_.Get(), saved_, RawModes(saved_, RawUse::Console), TerminalRole::Console);
    if (!SetRaw()) {
        ForgetTerminal(fd_.Get());
        error = std::string("cannot set the console's modes: ") + std::strerror(errno);
        return false;
    }
    raw_ = true;
    AddStoppableTerminal(this);
    // Lines for standard error on this terminal wait until the screen is given back.
    sharesErrors_ = SameTerminal(fd_.Get(), STDERR_FILENO);
    if (sharesErrors_) HoldStandardErrorLines();
    ReadSize();
    // A resize of the controlling terminal is signalled; the idle wait wakes on it.
    if (controlling_) InstallResizeHandler();
    clock_.WatchForInput(fd_.Get());
    return true;
}

TerminalSize ConsoleTerminal::MeasureSize() const {
    winsize size{};
    if (ioctl(fd_.Get(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return TerminalSize{size.ws_row, size.ws_col};
    }
    return TerminalSize{};
}

void ConsoleTerminal::ReadSize() { renderer_.Resize(MeasureSize()); }

bool ConsoleTerminal::ResizedSinceLastLook() {
    if (TakeResizeSignal()) return true;
    if (controlling_) return false;
    // Only the terminal's foreground process group is signalled when it is resized, and a
    // console named by path is not the door's own terminal: its size is looked at once a
    // second instead, on the wake-up the idle door makes anyway.
    const int64_t now = SteadyMicros();
    if (now < nextSizeLook_) return false;
    nextSizeLook_ = now + kSizeLookMicros;
    return MeasureSize() != renderer_.size();
}

void ConsoleTerminal::Restore() {
    if (drawn_ && !lost_ && !suspended_) WriteAll(renderer_.ResetSequence());
    drawn_ = false;
    if (raw_) {
        RemoveStoppableTerminal(this);
        if (!suspended_) tcsetattr(fd_.Get(), TCSADRAIN, &saved_);
        ForgetTerminal(fd_.Get());
        raw_ = false;
        suspended_ = false;
        if (sharesErrors_) ReleaseStandardErrorLines();
    }
}

void ConsoleTerminal::SuspendForStop() {
    if (!raw_ || suspended_) return;
    suspended_ = true;
    // Typing for the shell must not keep waking the door meanwhile.
    clock_.StopWatching(fd_.Get());
    // In the background the terminal is the foreground job's: its modes are not the door's to set.
    if (!DoorHoldsTerminal(fd_.Get())) return;
    if (drawn_ && !lost_) WriteAll(renderer_.ResetSequence());
    drawn_ = false;
    tcsetattr(fd_.Get(), TCSADRAIN, &saved_);
    if (sharesErrors_) ReleaseStandardErrorLines();
}

void ConsoleTerminal::ResumeAfterStop() {
    if (!raw_) return;
    // The shell had the terminal meanwhile: its modes and size may have changed. Continued in
    // the background (bg), the door is stopped again right here by the kernel's SIGTTOU, as any
    // full-screen program is, until fg continues it in the foreground.
    SetRaw();
    if (suspended_) {
        clock_.WatchForInput(fd_.Get());
        if (sharesErrors_) HoldStandardErrorLines();
    }
    suspended_ = false;
    if (lost_) return;
    ReadSize();
    // Everything anew: the screen as it is now if it changed meanwhile, else as it was.
    std::string frame = heldScreen_ ? renderer_.Frame(*heldScreen_) : renderer_.Redraw();
    heldScreen_.reset();
    if (!frame.empty()) {
        WriteAll(frame);
        drawn_ = true;
    }
}

int64_t ConsoleTerminal::MicrosUntilKeyDeadline() const {
    if (ResizePending()) return 0;
    int64_t deadline = decoder_.PendingDeadline();
    if (deadline < 0) return -1;
    int64_t left = deadline - SteadyMicros();
    return left > 0 ? left : 0;
}

void ConsoleTerminal::Lost() {
    if (lost_) return;
    lost_ = true;
    clock_.StopWatching(fd_.Get());   // a hung-up terminal is always "readable": never idle on it
}

void ConsoleTerminal::WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !lost_) {
        ssize_t n = write(fd_.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd writable{fd_.Get(), POLLOUT, 0};
            poll(&writable, 1, 1000);
        } else {
            Lost();
        }
    }
}

void ConsoleTerminal::Present(const pc::ScreenState& screen) {
    if (suspended_) heldScreen_ = screen;
    if (lost_ || !raw_ || suspended_) return;
    std::string frame = renderer_.Frame(screen);
    if (frame.empty()) return;
    WriteAll(frame);
    drawn_ = true;
}

void ConsoleTerminal::ReadAvailable() {
    pollfd readable{fd_.Get(), POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0) return;
    bool gotData = false;
    if (readable.revents & POLLIN) {
        uint8_t buffer[256];
        while (true) {
            ssize_t n = read(fd_.Get(), buffer, sizeof buffer);
            if (n > 0) {
                gotData = true;
                decoder_.Feed(buffer, size_t(n), SteadyMicros());
                if (size_t(n) < sizeof buffer) break;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // Readable but nothing to read: end of file, the terminal is gone.
                if (n == 0 && !gotData) Lost();
                if (n < 0 && errno != EAGAIN) Lost();
                break;
            }
        }
    }
    if (!gotData && (readable.revents & (POLLHUP | POLLERR | POLLNVAL))) Lost();
}

bool ConsoleTerminal::PollKey(uint16_t& keyWord) {
    if (suspended_) return false;
    if (!lost_ && raw_ && ResizedSinceLastLook()) {
        ReadSize();
        std::string frame = renderer_.Redraw();
        if (!frame.empty()) {
            WriteAll(frame);
            drawn_ = true;
        }
    }
    if (!lost_ && raw_) ReadAvailable();
    decoder_.Expire(SteadyMicros());
    return decoder_.NextKey(keyWord);
}

bool ConsoleTerminal::RunShell(const std::string& directory) {
    if (lost_ || !raw_ || suspended_) return false;
    const char* shell = std::getenv("SHELL");
    if (shell == nullptr || *shell == '\0') shell = kShellFallback;

    WriteAll(kHandOver);
    tcsetattr(fd_.Get(), TCSADRAIN, &saved_);

    struct sigaction ignore {}, oldInterrupt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    bool started = false;
    int status[2];
    if (pipe2(status, O_CLOEXEC) == 0) {
        const OwnedFd statusRead(status[0]);
        OwnedFd statusWrite(status[1]);
        pid_t pid = fork();
        if (pid == 0) ExecShell(fd_.Get(), controlling_, shell, directory.c_str(), status[1]);
        statusWrite.Reset();   // only the shell's copy stays open, until its exec
        if (pid > 0) {
            SetShellProcess(pid);
            int error = 0;
            ssize_t n;
            do {
                n = read(status[0], &error, sizeof error);
            } while (n < 0 && errno == EINTR);
            started = n == 0;   // the pipe closed at exec: the shell runs
            int waitStatus = 0;
            while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
            SetShellProcess(0);
        }
    }

    // A job-control shell may leave another process group in the foreground; take the
    // terminal back before setting its modes (that would otherwise stop the door).
    if (controlling_ && tcgetpgrp(fd_.Get()) != getpgrp()) {
        struct sigaction ignoreTtou {}, oldTtou {};
        ignoreTtou.sa_handler = SIG_IGN;
        sigemptyset(&ignoreTtou.sa_mask);
        sigaction(SIGTTOU, &ignoreTtou, &oldTtou);
        tcsetpgrp(fd_.Get(), getpgrp());
        sigaction(SIGTTOU, &oldTtou, nullptr);
    }
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);

    SetRaw();
    ReadSize();   // the terminal may have been resized while the shell had it
    renderer_.Invalidate();
    return started;
}

}  // namespace host
