// Whole-process benchmarks: the door (or a reference program) started on its own socket pair
// as a BBS starts it, the caller's end read by the benchmark, and what the kernel tells about
// the process (CPU clock, context switches, resident memory, rusage at the end).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

int64_t MonotonicNanos();
void SleepNanos(int64_t nanos);

// A scratch directory holding a copy of the example files. For a remote caller DOOR.SYS names
// COM1: (line 1) with ANSI graphics (line 20), so the door talks to the caller's line.
class DoorDirectory {
public:
    DoorDirectory(const std::string& examples, bool remote);
    ~DoorDirectory();
    DoorDirectory(const DoorDirectory&) = delete;
    DoorDirectory& operator=(const DoorDirectory&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The end of a socket pair the benchmark keeps, with everything read from it so far.
class CallerEnd {
public:
    explicit CallerEnd(int fd) : fd_(fd) {}
    ~CallerEnd();
    CallerEnd(CallerEnd&& other) noexcept;
    CallerEnd& operator=(CallerEnd&& other) noexcept;
    CallerEnd(const CallerEnd&) = delete;
    CallerEnd& operator=(const CallerEnd&) = delete;

    int Fd() const { return fd_; }
    // Reads what is there without waiting; false once the other end is gone.
    bool ReadAvailable();
    // Waits for the marker to appear in what arrives after position `from` of Received();
    // returns the position just after it, or -1 on timeout or end of file.
    long WaitFor(const std::string& marker, size_t from, int timeoutMs);
    // Waits for at least one byte more than Received() holds now; its arrival time, or -1.
    int64_t WaitForNextByte(int timeoutMs);
    bool Send(const std::string& bytes);
    // Closes the connection: the door sees its caller hang up.
    void HangUp();
    const std::string& Received() const { return received_; }
    // The time the first byte arrived (-1 while none has).
    int64_t FirstByteAt() const { return firstByteAt_; }

private:
    int fd_ = -1;
    std::string received_;
    int64_t firstByteAt_ = -1;
};

struct Spawned {
    pid_t pid = -1;
    int64_t startedAt = 0;   // MonotonicNanos just before the spawn
    CallerEnd caller{-1};
};

// Starts `velora --line fd:3 --console none velora.cfg` in the directory, one end of a fresh
// socket pair as descriptor 3, standard input, output and error on /dev/null.
Spawned SpawnDoor(const std::string& velora, const std::string& directory);
// Starts cat(1) with one end of a fresh socket pair as its standard input and output.
Spawned SpawnCat();
// Starts a program (found on PATH when the name has no slash) with one end of a fresh socket
// pair as each of the descriptors in `targets`.
Spawned SpawnOnLine(const std::vector<std::string>& arguments, const std::vector<int>& targets);

// The process's CPU time so far (user and system), from its CPU clock; -1 when it is gone.
int64_t CpuNanos(pid_t pid);
// Voluntary context switches so far (how often it went to sleep), -1 when unknown.
long VoluntarySwitches(pid_t pid);
// Resident and proportional set size now, in kilobytes (-1 when unknown).
long ResidentKb(pid_t pid);
long ProportionalKb(pid_t pid);
// Pages the process alone has (Private_Clean + Private_Dirty of smaps_rollup), in kB.
long PrivateKb(pid_t pid);

// Hangs up on the process as a BBS does (the connection closed, then SIGHUP) and waits up to
// timeoutMs for it to end (then SIGTERM, then SIGKILL). Fills usage; returns true when it
// ended with exit code 0 without SIGTERM or SIGKILL.
bool HangUpAndReap(Spawned& child, rusage& usage, int timeoutMs);

// Raises the soft limit of open descriptors to at least `wanted` (up to the hard limit);
// returns the limit in force.
long RaiseFileLimit(long wanted);

// The text the door sends right after its greeting, when it turns to the caller's colour.
inline const std::string kCallerColour = "\x1b[0;1;37m";

}  // namespace bench
