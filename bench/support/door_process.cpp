#include "support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/child_process.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int kDoorLineFd = 3;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWhole(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// DOOR.SYS with line 1 and line 20 replaced, its CR LF line ends kept.
std::string RemoteDropFile(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() < 20) throw std::runtime_error("the example DOOR.SYS is too short");
    lines[0] = "COM1:";
    lines[19] = "GR";
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// A socket pair whose ends both close on exec.
void SocketPair(int& mine, int& theirs) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    }
    mine = fds[0];
    theirs = fds[1];
}

// The child in the benchmark's own session (as before: it is reaped by pid, with wait4).
Spawned Spawn(const std::vector<std::string>& arguments, const std::string& directory,
              const std::vector<int>& targets) {
    int mine = -1;
    int theirs = -1;
    SocketPair(mine, theirs);

    sim::ChildSpec spec;
    spec.argv = arguments;
    spec.directory = directory;
    spec.newSession = false;
    for (int target : targets) {
        if (target == 0) {
            spec.in = sim::ChildStream::Of(theirs);
        } else if (target == 1) {
            spec.out = sim::ChildStream::Of(theirs);
        } else {
            spec.inherit.emplace_back(theirs, target);
        }
    }
    sim::ChildProcess process(spec);
    close(theirs);
    if (!process.Started()) {
        close(mine);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    Spawned child;
    child.startedAt = process.StartedAtNanos();
    child.pid = process.Release();
    child.caller = CallerEnd(mine);
    return child;
}

long StatusField(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':') {
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

}  // namespace

int64_t MonotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepNanos(int64_t nanos) {
    if (nanos <= 0) return;
    timespec duration{time_t(nanos / 1'000'000'000), long(nanos % 1'000'000'000)};
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
    }
}

DoorDirectory::DoorDirectory(const std::string& examples, bool remote) {
    const fs::path base = fs::temp_directory_path();
    std::string pattern = (base / "velora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        std::string text = ReadWhole(entry.path());
        if (remote && (name == "DOOR.SYS" || name == "door.sys")) text = RemoteDropFile(text);
        WriteWhole(fs::path(path_) / name, text);
    }
}

DoorDirectory::~DoorDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

CallerEnd::~CallerEnd() { HangUp(); }

CallerEnd::CallerEnd(CallerEnd&& other) noexcept
    : fd_(other.fd_), received_(std::move(other.received_)), firstByteAt_(other.firstByteAt_) {
    other.fd_ = -1;
}

CallerEnd& CallerEnd::operator=(CallerEnd&& other) noexcept {
    if (this != &other) {
        HangUp();
        fd_ = other.fd_;
        received_ = std::move(other.received_);
        firstByteAt_ = other.firstByteAt_;
        other.fd_ = -1;
    }
    return *this;
}

bool CallerEnd::ReadAvailable() {
    if (fd_ < 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (firstByteAt_ < 0) firstByteAt_ = MonotonicNanos();
            received_.append(buffer, size_t(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        return false;
    }
}

long CallerEnd::WaitFor(const std::string& marker, size_t from, int timeoutMs) {
    const int64_t deadline = MonotonicNanos() + int64_t(timeoutMs) * 1'000'000;
    for (;;) {
        const size_t found = received_.find(marker, from);
        if (found != std::string::npos) return long(found + marker.size());
        const int64_t left = deadline - MonotonicNanos();
        if (left <= 0 || fd_ < 0) return -1;
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, int(left / 1'000'000) + 1);
        if (!ReadAvailable() && received_.find(marker, from) == std::string::npos) return -1;
    }
}

int64_t CallerEnd::WaitForNextByte(int timeoutMs) {
    const size_t had = received_.size();
    const int64_t deadline = MonotonicNanos() + int64_t(timeoutMs) * 1'000'000;
    char buffer[4096];
    while (fd_ >= 0) {
        // Blocking receive under a poll: the time is taken as soon as the byte is in.
        pollfd p{fd_, POLLIN, 0};
        const int64_t left = deadline - MonotonicNanos();
        if (left <= 0) return -1;
        if (poll(&p, 1, int(left / 1'000'000) + 1) <= 0) continue;
        const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        const int64_t at = MonotonicNanos();
        if (got > 0) {
            received_.append(buffer, size_t(got));
            if (received_.size() > had) return at;
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return -1;
        }
    }
    return -1;
}

bool CallerEnd::Send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += size_t(n);
    }
    return sent == bytes.size();
}

void CallerEnd::HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

Spawned SpawnDoor(const std::string& velora, const std::string& directory) {
    // The spawn changes into the door's directory first: a relative path would not be found.
    const std::string program = fs::absolute(velora).string();
    return Spawn({program, "--line", "fd:" + std::to_string(kDoorLineFd), "--console", "none", "velora.cfg"},
                 directory, {kDoorLineFd});
}

Spawned SpawnCat() { return Spawn({"cat"}, "", {0, 1}); }

Spawned SpawnOnLine(const std::vector<std::string>& arguments, const std::vector<int>& targets) {
    return Spawn(arguments, "", targets);
}

int64_t CpuNanos(pid_t pid) {
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) != 0) return -1;
    timespec used{};
    if (clock_gettime(clock, &used) != 0) return -1;
    return int64_t(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

long VoluntarySwitches(pid_t pid) { return StatusField(pid, "voluntary_ctxt_switches"); }

long ResidentKb(pid_t pid) { return StatusField(pid, "VmRSS"); }

long ProportionalKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "Pss:") == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return -1;
}

long PrivateKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    long total = 0;
    bool found = false;
    while (std::getline(in, line)) {
        for (const char* field : {"Private_Clean:", "Private_Dirty:"}) {
            const size_t length = std::strlen(field);
            if (line.compare(0, length, field) == 0) {
                total += std::strtol(line.c_str() + length, nullptr, 10);
                found = true;
            }
        }
    }
    return found ? total : -1;
}

bool HangUpAndReap(Spawned& child, rusage& usage, int timeoutMs) {
    child.caller.HangUp();
    if (child.pid <= 0) return false;
    // What a BBS does when its caller hangs up: the connection goes, then SIGHUP (an idle
    // door learns of a dropped carrier only when it next sends or reads); SIGTERM and SIGKILL
    // only when it does not end.
    constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGKILL};
    int64_t deadline = MonotonicNanos() + 100'000'000;
    int status = 0;
    size_t sent = 0;
    for (;;) {
        const pid_t done = wait4(child.pid, &status, WNOHANG, &usage);
        if (done == child.pid) break;
        if (done < 0 && errno != EINTR) return false;
        if (MonotonicNanos() > deadline && sent < std::size(kSignals)) {
            kill(child.pid, kSignals[sent++]);
            deadline = MonotonicNanos() + int64_t(timeoutMs) * 1'000'000;
        }
        SleepNanos(1'000'000);
    }
    child.pid = -1;
    return sent <= 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long RaiseFileLimit(long wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < rlim_t(wanted)) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(wanted) : std::min<rlim_t>(limit.rlim_max, wanted);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return long(limit.rlim_cur);
}

}  // namespace bench
