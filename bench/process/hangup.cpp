// Hang-up to exit: a silent caller (typing speed 0, so the persona never speaks again) hangs up
// while the door idles, on each kind of line a BBS hands over, and the time from the hang-up to
// the door's end is measured. "With SIGHUP" is what a BBS does: the connection goes and the
// door gets SIGHUP at once. "Without" is the line alone telling the door. The hang-up comes at
// a random moment of the idle second, so that the runs fall on every part of the wait.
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

struct Variant {
    const char* name;
    Kind kind;
    bool sighup;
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

// The example configuration with a typing speed of 0 (its last line).
void SilentPersona(const std::string& directory) {
    const std::string path = directory + "/velora.cfg";
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t last = text.rfind("\r\n", text.size() - 3);
    text = text.substr(0, last + 2) + "0\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Starts the door on a line of the kind; the caller's end comes back in callerFd. For the serial
// pair the benchmark keeps the device open in heldFd until the door has opened it too: a
// pseudo-terminal whose device side nobody holds reads as hung up.
pid_t Start(const std::string& velora, const std::string& directory, Kind kind, int& callerFd, int& heldFd) {
    int doorFd = -1;
    std::string line;
    if (kind == Kind::Socket) {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        callerFd = fds[0];
        doorFd = fds[1];
        line = "fd:3";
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
    spec.argv = {velora, "--line", line, "--console", "none", "velora.cfg"};
    spec.directory = directory;
    if (kind == Kind::StdioPty) spec.in = spec.out = sim::ChildStream::Of(doorFd);
    if (kind == Kind::Socket) spec.inherit = {{doorFd, 3}};
    const pid_t pid = sim::ChildProcess(spec).Release();
    if (doorFd >= 0) close(doorFd);
    return pid;
}

bool ReadUntil(int fd, const std::string& marker, int timeoutMs) {
    std::string received;
    const int64_t deadline = MonotonicNanos() + int64_t(timeoutMs) * 1'000'000;
    while (received.find(marker) == std::string::npos) {
        const int64_t left = (deadline - MonotonicNanos()) / 1'000'000;
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        received.append(buffer, size_t(n));
    }
    return true;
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

}  // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    const long runs = args.Number("runs", 100);
    // The door is started in its scratch directory: a relative path would not find it there.
    const std::string velora = std::filesystem::absolute(args.Text("velora")).string();
    std::mt19937 random(12345);
    std::uniform_int_distribution<int64_t> idleMoment(0, 999'999'999);

    for (const Variant& variant : kVariants) {
        std::vector<double> millis;
        long unclean = 0;
        for (long run = 0; run < runs; ++run) {
            DoorDirectory directory(args.Text("examples"), true);
            SilentPersona(directory.Path());
            int callerFd = -1;
            int heldFd = -1;
            const pid_t pid = Start(velora, directory.Path(), variant.kind, callerFd, heldFd);
            if (!ReadUntil(callerFd, kCallerColour, 30000)) {
                std::fprintf(stderr, "hangup: the door did not finish its greeting\n");
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return 1;
            }
            if (heldFd >= 0) close(heldFd);
            SleepNanos(idleMoment(random));
            bool clean = true;
            millis.push_back(HangUpToExit(pid, callerFd, variant.sighup, clean));
            if (!clean) ++unclean;
        }
        const std::string what = std::string(variant.name) + (variant.sighup ? ", with SIGHUP" : ", without SIGHUP");
        std::printf("hangup %s: median %.2f ms, worst %.2f ms of %ld%s\n", what.c_str(), Median(millis), Max(millis),
                    runs, unclean ? " (some runs did not end with exit code 0)" : "");
        Row("Hang-up to exit, " + what, "median < 50 ms, worst < 1 s",
            MedianAndSpread(millis, 2, " ms") + "; worst " + Fixed(Max(millis), 1) + " ms" +
                (unclean ? "; " + std::to_string(unclean) + " runs without exit code 0" : ""),
            Verdict(Median(millis) < 50 && Max(millis) < 1000 && unclean == 0));
    }
    return 0;
}
