// Running the built velora binary as a BBS or an operator would: in a scratch directory, with
// captured output, on a socket pair, on a pseudo-terminal, or in a tmux pane. Every wait has a
// generous limit that only stops a run that would never end; nothing here measures time.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace e2e {

// Long enough for any run of the door on a loaded machine.
constexpr int kGenerousSeconds = 90;

std::string BinaryPath();
std::string SourceDir();

// A scratch directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
    // The bundled example: configuration, drop file and persona files.
    void CopyExamples() const;
    // The bundled example with a caller on COM1 (line 1 of DOOR.SYS).
    void CopyExamplesForACaller() const;
    // The same with the test configuration (The Test BBS, the persona Velora, the STANDARD
    // interface) at this typing speed.
    void CopyExamplesForACaller(const std::string& typingSpeed) const;
    void CopyFile(const std::string& from, const std::string& name) const;
    void Write(const std::string& name, const std::string& content) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    sim::TemporaryDirectory directory_;
    const std::string& path_;
};

using ExitStatus = sim::ExitStatus;

struct SpawnOptions {
    std::vector<std::string> arguments;   // after the program's name
    std::string directory;
    int inheritFd = -1;                   // a descriptor the child gets ...
    int inheritAs = -1;                   // ... under this number (for --line fd:N)
    int stdinFd = -1;                     // -1: /dev/null
    int stdoutFd = -1;                    // -1: captured (out())
    // More descriptors the child gets (descriptor, number in the child), close-on-exec off,
    // as a BBS that marks nothing close-on-exec hands on what it has open.
    std::vector<std::pair<int, int>> alsoInherit = {};
};

// The binary with standard output and standard error captured, in a session of its own (no
// controlling terminal: the door runs as under a BBS daemon).
class Process {
public:
    explicit Process(const SpawnOptions& options);

    bool Started() const { return child_.Started(); }
    pid_t pid() const { return child_.pid(); }
    void Signal(int signalNumber) { child_.Signal(signalNumber); }
    // Reads output until standard error holds the text; false at the limit or at the end.
    bool WaitForStderr(const std::string& text, int seconds = kGenerousSeconds);
    // Waits for the end (killing the process at the limit) and collects all output.
    ExitStatus Wait(int seconds = kGenerousSeconds);
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Reads what is there, waiting at most timeoutMs; false once both pipes are at their end.
    bool Pump(int timeoutMs);
    sim::ChildProcess child_;
    std::string out_, err_;
};

struct RunResult {
    ExitStatus status;
    std::string out, err;
};
RunResult RunBinary(const std::vector<std::string>& arguments, const std::string& directory,
                    int seconds = kGenerousSeconds);

// A connected socket pair: one end for the test (the caller), one for the door's --line fd:N.
struct SocketPair {
    SocketPair();
    ~SocketPair();
    void CloseDoorEnd();
    void CloseCallerEnd();
    int caller = -1;
    int door = -1;
    // Reads from the caller's end until the bytes hold the text; false at the limit or end.
    bool ReadUntil(const std::string& text, int seconds = kGenerousSeconds);
    void Send(const std::string& bytes);
    std::string received;
};

// The binary in dir with its caller on a socket pair, as descriptor 5 (--line fd:5, no local
// screen unless console names one, velora.cfg), leading arguments first. The caller's end stays in pair.
struct DoorOnSocket {
    // console: what --console names (a pseudo-terminal's path for a local screen).
    explicit DoorOnSocket(const TempDir& dir, const std::vector<std::string>& leading = {},
                          const std::string& console = "none");
    SocketPair pair;
    Process door;
};

// How the binary sits on its pseudo-terminal.
enum class PtyStart {
    // It leads the terminal's session (its process group has no parent outside it: a stop
    // signal's default action does nothing, as for a door started by a BBS).
    SessionLeader,
    // A job of a shell with job control: in a process group of its own in the terminal's
    // foreground, under a stand-in shell (velora_job_shell) that leads the session and only
    // waits, so that SIGTSTP stops it and nothing else sets the terminal's modes.
    JobOfAShell,
};

// The binary on a pseudo-terminal that is its controlling terminal (as in a terminal window).
class PtySession {
public:
    // An argument of this text is given to the binary as the pseudo-terminal's own path.
    static constexpr const char* kOwnPath = sim::ChildSpec::kPtyPath;
    // inheritFd, when not -1, is given to the binary as descriptor inheritAs (for --line fd:N).
    PtySession(const std::vector<std::string>& arguments, const std::string& directory, int inheritFd = -1,
               int inheritAs = -1, PtyStart start = PtyStart::SessionLeader);

    bool Started() const { return child_.Started() && binary_ > 0; }
    // The slave side's modes as they were before the binary started, and as they are now.
    const termios& ModesBefore() const { return child_.SlaveModesBefore(); }
    termios ModesNow() const;
    // Reads until the output from position from on holds the text; false at the limit or end.
    bool ReadUntil(const std::string& text, int seconds = kGenerousSeconds, size_t from = 0);
    void Type(const std::string& bytes);
    // To the binary itself (not the stand-in shell of a job).
    void Signal(int signalNumber);
    // The binary is stopped (job control), as the kernel reports it.
    bool Stopped() const;
    ExitStatus Wait(int seconds = kGenerousSeconds);
    const std::string& output() const { return output_; }

private:
    void Drain(int timeoutMs);
    // The pipe on which a job's stand-in shell tells the binary's process id (made before the
    // spawn, so declared before child_); -1 for a binary that leads its session.
    struct JobReport {
        explicit JobReport(PtyStart start);
        ~JobReport();
        JobReport(const JobReport&) = delete;
        JobReport& operator=(const JobReport&) = delete;
        int readEnd = -1, writeEnd = -1;
    } report_;
    sim::ChildProcess child_;   // the binary, or the stand-in shell of its job
    pid_t binary_ = -1;
    std::string output_;
};

// A pseudo-terminal the door takes as its operator's console by path (--console PATH); the
// test reads the screen on master and types there.
struct ConsolePty {
    ConsolePty();
    ~ConsolePty();
    ConsolePty(const ConsolePty&) = delete;
    ConsolePty& operator=(const ConsolePty&) = delete;
    void Type(const std::string& keys) const;
    // Appends what the screen got meanwhile to screen, without waiting.
    void DrainInto(std::string& screen) const;
    int master = -1, slave = -1;
    std::string path;
};

// A detached tmux session (80 x 25 unless told) on a private server, as an operator's terminal.
// The server's socket lives in a temporary directory of the session's own.
class TmuxSession {
public:
    static bool Available();
    TmuxSession();
    ~TmuxSession();   // kills the session, its server and what the pane still runs
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Runs the shell command in the directory; false when tmux would not start it.
    bool Start(const std::string& directory, const std::string& command, int columns = 80, int rows = 25);
    // Gives the pane a new size, as a sysop resizing the window does (the program gets SIGWINCH).
    void Resize(int columns, int rows);
    // The pane's terminal device, for writing on it behind the program's back.
    std::string PaneTty() const;
    // tmux key names (Enter, F8, Up, C-c) or literal text with literal = true.
    void SendKeys(const std::string& keys, bool literal = false);
    std::string Capture() const;
    // Captures until the pane holds the text; false at the limit.
    bool WaitFor(const std::string& text, int seconds = kGenerousSeconds) const;
    // Captures until the pane holds any of the texts; the one found, or empty at the limit.
    std::string WaitForAny(const std::vector<std::string>& texts, int seconds = kGenerousSeconds) const;

private:
    std::string Tmux(const std::string& arguments) const;
    sim::TemporaryDirectory socketDirectory_;   // removed after the server is killed
    std::string socket_;
    bool started_ = false;
    pid_t panePid_ = -1;
};

// A port on the loopback address that was free a moment ago (for a listening line).
int FreeLoopbackPort();
// A TCP connection (close-on-exec) to the port on the loopback address; -1 when refused.
int ConnectLoopback(int port);

// The ten greetings for the example caller (first name John), whole.
const std::vector<std::string>& ExampleGreetings();

// Looks at the condition every tenth of a second until it holds; false at the limit.
bool WaitUntil(const std::function<bool()>& condition, int seconds = kGenerousSeconds);

// Quotes a word for the shell.
std::string ShellQuote(const std::string& word);

// A Unix socket file that nobody listens on (bound, then closed), as a killed door leaves its
// operator socket (SOCK_STREAM) or a logger that has gone its log socket (SOCK_DGRAM).
bool LeaveDeadSocket(const std::string& path, int type);

// Runs a shell command line and gives what it wrote on standard output.
std::string CommandOutput(const std::string& command);

// What a caller's screen shows of typed text: a backspace takes back the character before it.
std::string Typed(const std::string& bytes);
// Whether the caller's screen shows text as the persona types an answer: now and then it
// leaves a wrong lower-case letter standing before the right character, which may fall
// anywhere inside text.
bool ShowsAnswerText(const std::string& bytes, const std::string& text);
// The log's whole lines without their CR LF (a line's own CR stays); a torn tail is left out.
std::vector<std::string> LogLines(const std::string& log);

}  // namespace e2e
