// Hang-up to exit: the caller hangs up and the time from the hang-up to the door's end is
// measured, on each kind of line a BBS hands over. "With SIGHUP" is what a BBS does: the
// connection goes and the door gets SIGHUP at once. "Without" is the line alone telling the
// door. First while the door idles (a silent caller, typing speed 0, so the persona never
// speaks again), the hang-up at a random moment of the idle second; then, on the socket and on
// the pseudo-terminal, in each state the door can be in when a caller goes: while the persona
// types an answer (the example's typing speed), during the WAIT before a blank line's remark,
// in the hold after an Enter, in the operator's chat (F10 typed on a console the benchmark
// holds), and in a send that waits on a caller who reads nothing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/args.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/stats.h"

namespace {

using namespace bench;

enum class Kind { Socket, StdioPty, SerialPty };

// What the door is doing when the caller hangs up.
enum class State { Idle, Typing, Wait, EnterHold, OperatorChat, SendWait };

struct Variant {
    const char* name;
    Kind kind;
    bool sighup;
};

struct StateCase {
    const char* name;
    State state;
};

constexpr StateCase kStates[] = {
    {"while the persona types", State::Typing},
    {"during WAIT (blank line)", State::Wait},
    {"in the Enter hold", State::EnterHold},
    {"in the operator chat", State::OperatorChat},
    {"in a send that waits on the caller", State::SendWait},
};

constexpr Variant kVariants[] = {
    {"socket line (fd:3)", Kind::Socket, false},
    {"socket line (fd:3)", Kind::Socket, true},
    {"pseudo-terminal on standard input and output", Kind::StdioPty, false},
    {"pseudo-terminal on standard input and output", Kind::StdioPty, true},
    {"serial pseudo-terminal pair (tty:)", Kind::SerialPty, false},
    {"serial pseudo-terminal pair (tty:)", Kind::SerialPty, true},
};

constexpr int64_t kLimitNanos = 10'000'000'000;

// The example configuration with another typing speed (its last line).
void SetTypingSpeed(const std::string& directory, const std::string& speed) {
    const std::string path = directory + "/velora.cfg";
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t last = text.rfind("\r\n", text.size() - 3);
    text = text.substr(0, last + 2) + speed + "\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void SilentPersona(const std::string& directory) { SetTypingSpeed(directory, "0"); }

// Starts the door on a line of the kind; the caller's end comes back in callerFd. For the serial
// pair the benchmark keeps the device open in heldFd until the door has opened it too: a
// pseudo-terminal whose device side nobody holds reads as hung up.
// consoleFd, when not null, gets the master side of a pseudo-terminal that is the door's
// console; small buffers make the socket's sends wait on the caller soon.
pid_t Start(const std::string& velora, const std::string& directory, Kind kind, int& callerFd, int& heldFd,
            int* consoleFd = nullptr, bool smallBuffers = false) {
    int doorFd = -1;
    std::string line;
    std::string console = "none";
    int consoleSlave = -1;
    if (consoleFd != nullptr) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        openpty(consoleFd, &consoleSlave, nullptr, nullptr, &size);
        fcntl(*consoleFd, F_SETFD, FD_CLOEXEC);
        fcntl(consoleSlave, F_SETFD, FD_CLOEXEC);
        console = ttyname(consoleSlave);
    }
    if (kind == Kind::Socket) {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        callerFd = fds[0];
        doorFd = fds[1];
        line = "fd:3";
        if (smallBuffers) {
            const int least = 1;
            setsockopt(doorFd, SOL_SOCKET, SO_SNDBUF, &least, sizeof least);
            setsockopt(callerFd, SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
        }
    } else {
        int slave = -1;
        openpty(&callerFd, &slave, nullptr, nullptr, nullptr);
        fcntl(callerFd, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        if (kind == Kind::StdioPty) {
            doorFd = slave;
            line = "stdio";
        } else {
            line = std::string("tty:") + ttyname(slave);
            heldFd = slave;
        }
    }
    // A session of its own: no controlling terminal, so no SIGHUP but the one the benchmark sends.
    sim::ChildSpec spec;
    spec.argv = {velora, "--line", line, "--console", console, "velora.cfg"};
    spec.directory = directory;
    if (kind == Kind::StdioPty) spec.in = spec.out = sim::ChildStream::Of(doorFd);
    if (kind == Kind::Socket) spec.inherit = {{doorFd, 3}};
    const pid_t pid = sim::ChildProcess(spec).Release();
    if (doorFd >= 0) close(doorFd);
    if (consoleSlave >= 0) close(consoleSlave);
    return pid;
}

// Reads the caller's side (and throws the console's drawing away) until the marker has come
// after what `received` held at the call, or at least `bytes` more bytes have.
bool ReadUntil(int fd, const std::string& marker, int timeoutMs, int consoleFd = -1, size_t bytes = 0) {
    std::string received;
    const int64_t deadline = MonotonicNanos() + int64_t(timeoutMs) * 1'000'000;
    while (bytes > 0 ? received.size() < bytes : received.find(marker) == std::string::npos) {
        const int64_t left = (deadline - MonotonicNanos()) / 1'000'000;
        if (left <= 0) return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {consoleFd, POLLIN, 0}};
        if (poll(p, consoleFd >= 0 ? 2 : 1, int(left)) <= 0) continue;
        char buffer[4096];
        if (consoleFd >= 0 && (p[1].revents & POLLIN)) (void)!read(consoleFd, buffer, sizeof buffer);
        if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        received.append(buffer, size_t(n));
    }
    return true;
}

void Type(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }

// Brings the door into the state; false when it did not get there.
bool EnterState(State state, int callerFd, int consoleFd, std::mt19937& random) {
    auto pause = [&random](int64_t lowMs, int64_t highMs) {
        SleepNanos(std::uniform_int_distribution<int64_t>(lowMs, highMs)(random) * 1'000'000);
    };
    switch (state) {
    case State::Idle:
        pause(0, 999);
        return true;
    case State::Typing:
        // Two Enters end the hold at once; the answer starts after the echo and the colour.
        Type(callerFd, "i love you\r\r");
        if (!ReadUntil(callerFd, "", 30000, -1, 40)) return false;
        pause(0, 500);
        return true;
    case State::Wait:
        Type(callerFd, "\r\r");   // a blank line: WAIT 4 s, then the remark
        pause(200, 2500);
        return true;
    case State::EnterHold:
        Type(callerFd, "hello\r");   // the Enter is held up to 6 s for a second one
        pause(200, 3000);
        return true;
    case State::OperatorChat:
        Type(consoleFd, "\x1b[21~");   // F10
        if (!ReadUntil(callerFd, "\r\n\r\n\a", 30000, consoleFd)) return false;
        pause(0, 999);
        return true;
    case State::SendWait: {
        // The caller types far more than the line holds of its echo, and reads none of it.
        fcntl(callerFd, F_SETFL, fcntl(callerFd, F_GETFL) | O_NONBLOCK);
        const std::string words(256, 'a');
        for (int i = 0; i < 256; ++i) {
            if (write(callerFd, words.data(), words.size()) < 0) break;
        }
        pause(500, 1500);
        return true;
    }
    }
    return false;
}

// Milliseconds from the hang-up to the door's end; the limit when it did not end (then killed).
double HangUpToExit(pid_t pid, int callerFd, bool sighup, bool& clean) {
    const int64_t start = MonotonicNanos();
    close(callerFd);
    if (sighup) kill(pid, SIGHUP);
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (MonotonicNanos() - start > kLimitNanos) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            clean = false;
            return double(kLimitNanos) / 1e6;
        }
        SleepNanos(200'000);
    }
    clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return double(MonotonicNanos() - start) / 1e6;
}

struct Figures {
    std::vector<double> millis;
    long unclean = 0;
};

// One run: start, greeting, the state, the hang-up. False when the door did not get there.
bool RunOnce(const std::string& velora, const Args& args, Kind kind, State state, bool sighup, std::mt19937& random,
             Figures& figures) {
    DoorDirectory directory(args.Text("examples"), true);
    if (state != State::Typing) SilentPersona(directory.Path());
    int callerFd = -1;
    int heldFd = -1;
    int consoleFd = -1;
    const bool chat = state == State::OperatorChat;
    const pid_t pid = Start(velora, directory.Path(), kind, callerFd, heldFd, chat ? &consoleFd : nullptr,
                            state == State::SendWait);
    bool ok = ReadUntil(callerFd, kCallerColour, 30000, consoleFd);
    if (heldFd >= 0) close(heldFd);
    if (ok) ok = EnterState(state, callerFd, consoleFd, random);
    if (!ok) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(callerFd);
        if (consoleFd >= 0) close(consoleFd);
        return false;
    }
    bool clean = true;
    figures.millis.push_back(HangUpToExit(pid, callerFd, sighup, clean));
    if (!clean) ++figures.unclean;
    if (consoleFd >= 0) close(consoleFd);
    return true;
}

void Report(const std::string& what, const Figures& f, const std::string& goal, bool met) {
    std::printf("hangup %s: median %.2f ms, worst %.2f ms of %zu%s\n", what.c_str(), Median(f.millis), Max(f.millis),
                f.millis.size(), f.unclean ? " (some runs did not end with exit code 0)" : "");
    Row("Hang-up to exit, " + what, goal,
        MedianAndSpread(f.millis, 2, " ms") + "; worst " + Fixed(Max(f.millis), 1) + " ms" +
            (f.unclean ? "; " + std::to_string(f.unclean) + " runs without exit code 0" : ""),
        Verdict(met && f.unclean == 0));
}

}  // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const long runs = args.Number("runs", 100);
    const long stateRuns = args.Number("state-runs", 20);
    // The door is started in its scratch directory: a relative path would not find it there.
    const std::string velora = std::filesystem::absolute(args.Text("velora")).string();
    std::mt19937 random(12345);

    for (const Variant& variant : kVariants) {
        Figures figures;
        for (long run = 0; run < runs; ++run) {
            if (!RunOnce(velora, args, variant.kind, State::Idle, variant.sighup, random, figures)) {
                std::fprintf(stderr, "hangup: the door did not finish its greeting\n");
                return 1;
            }
        }
        const std::string what = std::string(variant.name) + (variant.sighup ? ", with SIGHUP" : ", without SIGHUP");
        Report(what, figures, "median < 5 ms, worst < 50 ms", Median(figures.millis) < 5 && Max(figures.millis) < 50);
    }
    const std::string only = args.Text("state");   // one state's name, to try it alone
    for (const StateCase& state : kStates) {
        if (!only.empty() && std::string(state.name).find(only) == std::string::npos) continue;
        for (const Variant& variant : kVariants) {
            if (variant.kind == Kind::SerialPty) continue;
            Figures figures;
            for (long run = 0; run < stateRuns; ++run) {
                if (!RunOnce(velora, args, variant.kind, state.state, variant.sighup, random, figures)) {
                    std::fprintf(stderr, "hangup: the door did not reach the state %s\n", state.name);
                    return 1;
                }
            }
            const std::string what = std::string(state.name) + ", " + variant.name +
                                     (variant.sighup ? ", with SIGHUP" : ", without SIGHUP");
            Report(what, figures, "median < 5 ms, worst < 50 ms",
                   Median(figures.millis) < 5 && Max(figures.millis) < 50);
        }
    }
    return 0;
}
