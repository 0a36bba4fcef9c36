// Support for the end-to-end tests (see e2e_support.h).
#include "e2e/e2e_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The doors the tests start report to a log socket that does not exist, not to the machine's
// system log; a test that reads the reports binds a socket of its own and names it.
const bool kQuietSystemLog = setenv("VELORA_SYSLOG_SOCKET", "/nonexistent/velora-test-log", 0) == 0;
using Steady = std::chrono::steady_clock;

Steady::time_point Limit(int seconds) { return Steady::now() + std::chrono::seconds(seconds); }

int MillisLeft(Steady::time_point limit) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Steady::now()).count();
    return left < 0 ? 0 : int(left);
}

// Appends what the descriptor has; false at its end.
bool ReadInto(int fd, std::string& into) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, size_t(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

void PauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

}  // namespace

std::string BinaryPath() { return VELORA_BINARY; }
std::string SourceDir() { return VELORA_SOURCE_DIR; }

bool WaitUntil(const std::function<bool()>& condition, int seconds) {
    auto limit = Limit(seconds);
    while (!condition()) {
        if (MillisLeft(limit) == 0) return false;
        PauseBriefly();
    }
    return true;
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

const std::vector<std::string>& ExampleGreetings() {
    static const std::vector<std::string> greetings = {
        "What'cha need, John?",
        "Hey, long time no type, John.",
        "Glad ya called, John. I wanted to chat with ya.",
        "Where ya been hiding, John?",
        "Well, am I glad you called!",
        "Is there anything I can help you with, John?",
        "Aha! Look who's here... :-)",
        "May I help you?",
        "Yooooohooooo...  are you there, John?",
        "Couldn't live without me, could ya, John?  :-)",
    };
    return greetings;
}

bool LeaveDeadSocket(const std::string& path, int type) {
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bound;
}

std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// --- TempDir ---

TempDir::TempDir() : directory_("e2e"), path_(directory_.path()) {}

void TempDir::CopyExamples() const {
    for (const auto& entry : fs::directory_iterator(fs::path(SourceDir()) / "examples")) {
        if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(path_) / entry.path().filename());
    }
}

void TempDir::CopyExamplesForACaller() const {
    CopyExamples();
    std::string dropFile = Read("DOOR.SYS");
    dropFile.replace(0, dropFile.find('\r'), "COM1:");
    Write("DOOR.SYS", dropFile);
}

void TempDir::CopyExamplesForACaller(const std::string& typingSpeed) const {
    CopyExamplesForACaller();
    Write("velora.cfg", ".\r\nThe Test BBS\r\n0\r\n0\r\nSTANDARD\r\nD000\r\n320\r\n0\r\nline 9\r\nVelora\r\n" +
                            typingSpeed + "\r\n");
}

void TempDir::CopyFile(const std::string& from, const std::string& name) const {
    fs::copy_file(from, PathOf(name), fs::copy_options::overwrite_existing);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
    std::ofstream(PathOf(name), std::ios::binary | std::ios::trunc) << content;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempDir::Exists(const std::string& name) const { return fs::exists(PathOf(name)); }

// --- Process ---

namespace {
sim::ChildSpec ProcessSpec(const SpawnOptions& options) {
    sim::ChildSpec spec;
    spec.argv = {BinaryPath()};
    spec.argv.insert(spec.argv.end(), options.arguments.begin(), options.arguments.end());
    spec.directory = options.directory;
    spec.in = options.stdinFd >= 0 ? sim::ChildStream::Of(options.stdinFd) : sim::ChildStream::Null();
    spec.out = options.stdoutFd >= 0 ? sim::ChildStream::Of(options.stdoutFd) : sim::ChildStream::Pipe();
    spec.err = sim::ChildStream::Pipe();
    if (options.inheritFd >= 0) spec.inherit = {{options.inheritFd, options.inheritAs}};
    spec.inherit.insert(spec.inherit.end(), options.alsoInherit.begin(), options.alsoInherit.end());
    return spec;
}
}  // namespace

Process::Process(const SpawnOptions& options) : child_(ProcessSpec(options)) {}

bool Process::Pump(int timeoutMs) {
    pollfd fds[2] = {{child_.OutputFd(), POLLIN, 0}, {child_.ErrorFd(), POLLIN, 0}};
    if (fds[0].fd < 0 && fds[1].fd < 0) return false;
    if (poll(fds, 2, timeoutMs) <= 0) return true;
    if (fds[0].revents && !ReadInto(fds[0].fd, out_)) child_.CloseOutput();
    if (fds[1].revents && !ReadInto(fds[1].fd, err_)) child_.CloseError();
    return child_.OutputFd() >= 0 || child_.ErrorFd() >= 0;
}

bool Process::WaitForStderr(const std::string& text, int seconds) {
    auto limit = Limit(seconds);
    while (err_.find(text) == std::string::npos) {
        if (MillisLeft(limit) == 0 || !Pump(MillisLeft(limit))) return err_.find(text) != std::string::npos;
    }
    return true;
}

ExitStatus Process::Wait(int seconds) {
    if (!child_.Started() || child_.Reaped()) return child_.status();
    auto limit = Limit(seconds);
    while (MillisLeft(limit) > 0 && Pump(MillisLeft(limit))) {
    }
    // The pipes are closed (or the limit is reached): the process ends or is made to.
    return child_.Wait(MillisLeft(limit), [](int) { PauseBriefly(); });
}

RunResult RunBinary(const std::vector<std::string>& arguments, const std::string& directory, int seconds) {
    SpawnOptions options;
    options.arguments = arguments;
    options.directory = directory;
    Process process(options);
    RunResult result;
    result.status = process.Wait(seconds);
    result.out = process.out();
    result.err = process.err();
    return result;
}

// --- DoorOnSocket ---

namespace {
SpawnOptions OnSocket(const TempDir& dir, const SocketPair& pair, const std::vector<std::string>& leading,
                      const std::string& console) {
    SpawnOptions options;
    options.arguments = leading;
    for (const std::string& argument : {std::string("--line"), std::string("fd:5"), std::string("--console"), console,
                                        std::string("velora.cfg")}) {
        options.arguments.push_back(argument);
    }
    options.directory = dir.path();
    options.inheritFd = pair.door;
    options.inheritAs = 5;
    return options;
}
}  // namespace

DoorOnSocket::DoorOnSocket(const TempDir& dir, const std::vector<std::string>& leading, const std::string& console)
    : door(OnSocket(dir, pair, leading, console)) {
    pair.CloseDoorEnd();
}

// --- SocketPair ---

SocketPair::SocketPair() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        caller = ends[0];
        door = ends[1];
    }
}

SocketPair::~SocketPair() {
    CloseDoorEnd();
    CloseCallerEnd();
}

void SocketPair::CloseDoorEnd() {
    if (door >= 0) close(door);
    door = -1;
}

void SocketPair::CloseCallerEnd() {
    if (caller >= 0) close(caller);
    caller = -1;
}

bool SocketPair::ReadUntil(const std::string& text, int seconds) {
    auto limit = Limit(seconds);
    while (received.find(text) == std::string::npos) {
        pollfd fd{caller, POLLIN, 0};
        if (MillisLeft(limit) == 0) return false;
        if (poll(&fd, 1, MillisLeft(limit)) <= 0) continue;
        if (!ReadInto(caller, received)) return received.find(text) != std::string::npos;
    }
    return true;
}

void SocketPair::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(caller, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += size_t(n);
    }
}

// --- PtySession ---

namespace {

// The descriptor on which velora_job_shell tells the binary's process id.
constexpr int kJobReportFd = 3;

sim::ChildSpec PtySpec(const std::vector<std::string>& arguments, const std::string& directory, int inheritFd,
                       int inheritAs, PtyStart start, int reportFd) {
    sim::ChildSpec spec;
    if (start == PtyStart::JobOfAShell) spec.argv = {VELORA_JOB_SHELL};
    spec.argv.push_back(BinaryPath());
    spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
    spec.directory = directory;
    spec.onPty = true;
    spec.holdSlave = true;
    if (inheritFd >= 0) spec.inherit.push_back({inheritFd, inheritAs});
    if (reportFd >= 0) spec.inherit.push_back({reportFd, kJobReportFd});
    return spec;
}

}  // namespace

PtySession::JobReport::JobReport(PtyStart start) {
    int ends[2];
    if (start == PtyStart::JobOfAShell && pipe2(ends, O_CLOEXEC) == 0) {
        readEnd = ends[0];
        writeEnd = ends[1];
    }
}

PtySession::JobReport::~JobReport() {
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
}

PtySession::PtySession(const std::vector<std::string>& arguments, const std::string& directory, int inheritFd,
                       int inheritAs, PtyStart start)
    : report_(start), child_(PtySpec(arguments, directory, inheritFd, inheritAs, start, report_.writeEnd)) {
    if (start != PtyStart::JobOfAShell) {
        binary_ = child_.pid();
        return;
    }
    close(report_.writeEnd);   // the stand-in's copy is the only one left
    report_.writeEnd = -1;
    pid_t pid = -1;
    ssize_t n;
    do {
        n = read(report_.readEnd, &pid, sizeof pid);
    } while (n < 0 && errno == EINTR);
    binary_ = n == sizeof pid ? pid : -1;
}

termios PtySession::ModesNow() const {
    termios modes{};
    tcgetattr(child_.SlaveFd(), &modes);
    return modes;
}

// Waits up to timeoutMs for output, then takes all there is (after the binary's end, what it
// wrote last may be more than one read's worth).
void PtySession::Drain(int timeoutMs) {
    pollfd fd{child_.OutputFd(), POLLIN, 0};
    constexpr int kMostReads = 64;   // a binary that writes without pause is looked at again
    for (int wait = timeoutMs, reads = 0; reads < kMostReads && poll(&fd, 1, wait) > 0 && (fd.revents & POLLIN);
         wait = 0, ++reads) {
        if (!ReadInto(fd.fd, output_)) return;
    }
}

bool PtySession::ReadUntil(const std::string& text, int seconds, size_t from) {
    auto limit = Limit(seconds);
    while (output_.find(text, from) == std::string::npos) {
        if (MillisLeft(limit) == 0) return false;
        const bool ended = child_.TryReap();
        Drain(std::min(MillisLeft(limit), 100));
        if (ended) {
            Drain(0);
            return output_.find(text, from) != std::string::npos;
        }
    }
    return true;
}

void PtySession::Type(const std::string& bytes) {
    ssize_t ignored = write(child_.InputFd(), bytes.data(), bytes.size());
    (void)ignored;
}

void PtySession::Signal(int signalNumber) {
    if (binary_ > 0 && !child_.Reaped()) kill(binary_, signalNumber);
}

bool PtySession::Stopped() const {
    // /proc/PID/stat: "PID (NAME) STATE ...", the name in parentheses may hold anything.
    std::ifstream stat("/proc/" + std::to_string(binary_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

ExitStatus PtySession::Wait(int seconds) {
    if (!child_.Started() || child_.Reaped()) return child_.status();
    // The door never blocks on a full terminal: it is drained meanwhile.
    child_.Wait(int64_t(seconds) * 1000, [this](int timeoutMs) { Drain(timeoutMs); });
    Drain(0);
    return child_.status();
}

// --- ConsolePty ---

ConsolePty::ConsolePty() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, &size) == 0) {
        path = name;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
}

ConsolePty::~ConsolePty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

void ConsolePty::Type(const std::string& keys) const {
    const ssize_t ignored = write(master, keys.data(), keys.size());
    (void)ignored;
}

void ConsolePty::DrainInto(std::string& screen) const {
    pollfd readable{master, POLLIN, 0};
    while (poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN)) {
        if (!ReadInto(master, screen)) return;
    }
}

// --- TmuxSession ---

bool TmuxSession::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The server's socket is in a directory of the session's own, not in tmux's shared one, so a
// run leaves nothing behind once the server is killed and the directory removed.
TmuxSession::TmuxSession() : socketDirectory_("tmux"), socket_(socketDirectory_.path() + "/socket") {}

// Killing the server hangs up the pane's process group; what outlives that (a program caught in
// its exit, as a sanitizer's leak check can be) is killed, so no test leaves a process behind.
TmuxSession::~TmuxSession() {
    if (!started_) return;
    Tmux("kill-server");
    if (panePid_ <= 0) return;
    const auto groupGone = [this] { return kill(-panePid_, 0) != 0 && errno == ESRCH; };
    if (!WaitUntil(groupGone, 10)) {
        kill(-panePid_, SIGKILL);
        WaitUntil(groupGone, 10);
    }
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
    return CommandOutput("tmux -S " + ShellQuote(socket_) + " -f /dev/null " + arguments + " 2>/dev/null");
}

bool TmuxSession::Start(const std::string& directory, const std::string& command, int columns, int rows) {
    std::string arguments = "new-session -d -s door -x " + std::to_string(columns) + " -y " +
                            std::to_string(rows) + " -c " + ShellQuote(directory) + " " + ShellQuote(command);
    std::string full = "tmux -S " + ShellQuote(socket_) + " -f /dev/null " + arguments;
    started_ = std::system(full.c_str()) == 0;
    // The pane's first process leads the pane's process group.
    if (started_) panePid_ = std::atoi(Tmux("display-message -p -t door '#{pane_pid}'").c_str());
    return started_;
}

void TmuxSession::Resize(int columns, int rows) {
    Tmux("resize-window -t door -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TmuxSession::PaneTty() const {
    std::string tty = Tmux("display-message -p -t door '#{pane_tty}'");
    while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
    return tty;
}

void TmuxSession::SendKeys(const std::string& keys, bool literal) {
    Tmux(std::string("send-keys -t door ") + (literal ? "-l " : "") + ShellQuote(keys));
}

std::string TmuxSession::Capture() const { return Tmux("capture-pane -p -t door"); }

bool TmuxSession::WaitFor(const std::string& text, int seconds) const {
    return !WaitForAny({text}, seconds).empty();
}

std::string TmuxSession::WaitForAny(const std::vector<std::string>& texts, int seconds) const {
    auto limit = Limit(seconds);
    while (true) {
        std::string pane = Capture();
        for (const std::string& text : texts) {
            if (pane.find(text) != std::string::npos) return text;
        }
        if (MillisLeft(limit) == 0) return "";
        PauseBriefly();
    }
}

std::string Typed(const std::string& bytes) {
    std::string shown;
    for (char c : bytes) {
        if (c == '\b') {
            if (!shown.empty()) shown.pop_back();
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

bool ShowsAnswerText(const std::string& bytes, const std::string& text) {
    const std::string shown = Typed(bytes);
    for (size_t start = 0; start < shown.size(); ++start) {
        size_t at = start, matched = 0;
        while (matched < text.size() && at < shown.size()) {
            if (shown[at] == text[matched]) {
                ++at, ++matched;
            } else if (matched > 0 && shown[at] >= 'a' && shown[at] <= 'z') {
                ++at;   // a wrong letter left standing
            } else {
                break;
            }
        }
        if (matched == text.size()) return true;
    }
    return false;
}

std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", from)) {
        lines.push_back(log.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}

}  // namespace e2e
