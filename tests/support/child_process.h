// The one launcher of child processes for the tests and the benchmarks: a program started with
// posix_spawn on the descriptors it is given (/dev/null, pipes, the parent's own, or a fresh
// pseudo-terminal as its controlling terminal), in its own session or not, in a directory, with
// extra environment, and reaped within a limit. It needs no test framework, so the benchmarks
// link it too. Reading what the child writes is left to the caller.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct ExitStatus {
    bool timedOut = false;   // killed after the limit
    bool exited = false;     // ended by exit (code) rather than by a signal
    int code = -1;
    int signal = 0;
};

// What one of the child's standard descriptors is.
struct ChildStream {
    enum class Kind { Null, Pipe, Descriptor };
    Kind kind = Kind::Null;
    int fd = -1;   // Descriptor: the parent's descriptor the child gets in its place

    static ChildStream Null() { return {}; }
    static ChildStream Pipe() { return {Kind::Pipe, -1}; }
    static ChildStream Of(int fd) { return {Kind::Descriptor, fd}; }
};

struct ChildSpec {
    // With onPty, an argument of this text is given as the pseudo-terminal's own path.
    static constexpr const char* kPtyPath = "{pty}";
    std::vector<std::string> argv;   // argv[0]: a path, or a name looked up on PATH
    std::string directory;           // empty: the parent's
    std::map<std::string, std::string> environment;   // added to, or replacing, the parent's
    ChildStream in, out, err;
    // Standard input, output and error on a new pseudo-terminal of 80 x 25 that is the child's
    // controlling terminal (in, out and err are not used; the child leads a session of its own).
    bool onPty = false;
    // The parent keeps the pseudo-terminal's slave side open (to look at its modes). While it
    // does, reading the master does not end when the child does.
    bool holdSlave = false;
    bool newSession = true;   // setsid: no controlling terminal, and a process group to end
    // The parent's descriptors the child gets under other numbers, close-on-exec off.
    std::vector<std::pair<int, int>> inherit;   // (descriptor, number in the child)
    // A file-size limit with SIGXFSZ ignored, as on a full disk: a write past it fails with
    // EFBIG instead of killing the child.
    std::optional<rlim_t> fileSizeLimit;
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildSpec& spec);
    // Kills the child (its process group when it leads a session) unless it was reaped or
    // released, and closes the descriptors.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // CLOCK_MONOTONIC in nanoseconds just before the spawn.
    int64_t StartedAtNanos() const { return startedAt_; }

    // The parent's ends: the input pipe's (or the terminal's master), the output and error
    // pipes' (the master for both on a terminal); -1 where there is none.
    int InputFd() const { return inFd_; }
    int OutputFd() const { return outFd_; }
    int ErrorFd() const { return errFd_; }
    void CloseInput();
    void CloseOutput();
    void CloseError();
    // The pseudo-terminal's slave side (held with holdSlave), its path, and its modes before
    // the child started.
    int SlaveFd() const { return slaveFd_; }
    const std::string& SlavePath() const { return slavePath_; }
    const termios& SlaveModesBefore() const { return slaveModesBefore_; }

    void Signal(int signalNumber);
    // True once the child has ended (reaped now or before); status() then tells how.
    bool TryReap();
    // Kills the child and reaps it (status().timedOut is set).
    const ExitStatus& KillAndReap();
    // Waits for the end, calling meanwhile(100) (which may wait that many milliseconds) until
    // then; kills the child when limitMs have passed.
    const ExitStatus& Wait(int64_t limitMs, const std::function<void(int timeoutMs)>& meanwhile);
    bool Reaped() const { return reaped_; }
    const ExitStatus& status() const { return status_; }
    // Gives the child up: it is neither killed nor reaped here (the caller reaps it).
    pid_t Release();

private:
    pid_t pid_ = -1;
    bool group_ = false;
    int64_t startedAt_ = 0;
    int inFd_ = -1, outFd_ = -1, errFd_ = -1;
    int slaveFd_ = -1;
    std::string slavePath_;
    termios slaveModesBefore_{};
    bool reaped_ = false;
    ExitStatus status_;
};

}  // namespace sim
