// The built binary under the faults a BBS machine really has: the BBS's signals at any moment,
// a log that cannot be written (a directory in its place, a read-only directory, a full disk),
// and a drop file whose texts carry terminal escape sequences.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chat/chat_log.h"
#include "chat/texts.h"
#include "e2e/e2e_support.h"
#include "support/session.h"

namespace e2e {
namespace {

const std::string kWhite = "\x1b[0;1;37m";
const std::string kBbs = "The Test BBS";
const std::string kReturning = "Returning to " + kBbs + ".";

// A caller's session in the directory: the configuration, the drop file and the standard
// persona files.
void WriteSession(const TempDir& dir, const sim::DropFile& drop, const std::string& typingSpeed) {
    sim::ConfigFile config;
    config.bbsName = kBbs;
    config.typingSpeed = typingSpeed;
    for (const auto& [name, bytes] : sim::StandardFiles(drop, config)) dir.Write(name, bytes);
}

sim::DropFile CallerOnCom1() {
    sim::DropFile drop;
    drop.port = "COM1:";
    return drop;
}

// The log's lines without their CR LF; a last piece without one is reported as torn.
std::vector<std::string> LogLines(const std::string& log, bool& torn) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", from)) {
        lines.push_back(log.substr(from, at - from));
        from = at + 2;
    }
    torn = from != log.size();
    return lines;
}

// What the log of the standard caller may hold when nobody types but blank lines.
bool ExpectedLogLine(const std::string& line) {
    static const std::regex header(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d JOHN SMITH)");
    static const std::set<std::string> fixed = [] {
        std::set<std::string> texts = {"", "Hi, This is Velora... *<{:-)", chat::kGiveUpLogged, chat::kClosingText};
        for (int n = 1; n <= 10; ++n) texts.insert(chat::GreetingText(n, "John"));
        for (const char* text : chat::kBlankLineRemarks) texts.insert(text);
        for (const char* text : chat::kNudges) texts.insert(text);
        for (const char* text : chat::kFarewells) texts.insert(text);
        return texts;
    }();
    return fixed.count(line) != 0 || std::regex_match(line, header);
}

// Reads the descriptor into the text until the condition holds, the descriptor ends (the door
// has gone), or the limit; drains the second descriptor (the operator's terminal) meanwhile, so
// that the door never waits on it.
bool PumpUntil(int fd, std::string& into, int otherFd, std::string& other, const std::function<bool()>& done,
               int seconds = kGenerousSeconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
        if (poll(fds, 2, 50) <= 0) continue;
        char buffer[4096];
        if (otherFd >= 0 && fds[1].revents) {
            const ssize_t n = read(otherFd, buffer, sizeof buffer);
            if (n > 0) {
                other.append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                otherFd = -1;
            }
        }
        if (fds[0].revents) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                return done();
            }
        }
    }
    return true;
}

// Takes what the descriptor holds now, without waiting.
void DrainNow(int fd, std::string& into) {
    pollfd readable{fd, POLLIN, 0};
    char buffer[4096];
    while (poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN)) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        into.append(buffer, size_t(n));
    }
}

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// ---------------------------------------------------------------------------------------------
// The BBS's signals at random moments.

struct SignalRun {
    bool callerOnTerminal = false;   // --line stdio on the terminal, else the operator's console
    int signalNumber = SIGHUP;
    int delayMs = 0;                 // after the door's first output
    // Results.
    bool started = false;
    ExitStatus status;
    termios before{}, after{};
    std::string output;
    std::string log;
};

void RunSignalled(SignalRun& run) {
    TempDir dir;
    // Fast typing: the greeting takes a fraction of a second and silence is nudged after about
    // three seconds, so the moments below fall into the greeting, the Enter hold, the blank
    // line's pause, its remark and the silence.
    WriteSession(dir, run.callerOnTerminal ? CallerOnCom1() : sim::DropFile{}, "300");
    std::vector<std::string> arguments = {"velora.cfg"};
    if (run.callerOnTerminal) arguments = {"--line", "stdio", "--console", "none", "velora.cfg"};
    PtySession pty(arguments, dir.path());
    if (!pty.Started() || !pty.ReadUntil("\x1b[")) return;
    run.started = true;
    constexpr int kTypeAtMs = 400;
    if (run.delayMs > kTypeAtMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTypeAtMs));
        pty.Type("\r\r");   // a blank line, its hold ended at once by the second Enter
        std::this_thread::sleep_for(std::chrono::milliseconds(run.delayMs - kTypeAtMs));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(run.delayMs));
    }
    pty.Signal(run.signalNumber);
    run.status = pty.Wait();
    run.before = pty.ModesBefore();
    run.after = pty.ModesNow();
    run.output = pty.output();
    run.log = dir.Read("velora.log");
}

TEST(FaultsE2E, SignalsAtRandomMomentsEndCleanlyAndGiveTheTerminalBack) {
    std::mt19937 generator(1226);
    std::uniform_int_distribution<int> delay(0, 6000);
    std::vector<SignalRun> runs(16);
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].callerOnTerminal = i % 2 == 1;
        runs[i].signalNumber = (i / 2) % 2 == 0 ? SIGHUP : SIGTERM;
        runs[i].delayMs = delay(generator);
    }
    // Each run sleeps most of its time: they run side by side.
    std::vector<std::thread> threads;
    for (SignalRun& run : runs) threads.emplace_back(RunSignalled, std::ref(run));
    for (std::thread& thread : threads) thread.join();

    for (const SignalRun& run : runs) {
        SCOPED_TRACE(std::string(run.signalNumber == SIGHUP ? "SIGHUP" : "SIGTERM") + " after " +
                     std::to_string(run.delayMs) + " ms, " + (run.callerOnTerminal ? "caller" : "operator") +
                     " on the terminal");
        ASSERT_TRUE(run.started) << run.output;
        EXPECT_FALSE(run.status.timedOut);
        EXPECT_TRUE(run.status.exited) << "killed by signal " << run.status.signal;
        EXPECT_EQ(run.status.code, 0);
        // The terminal is back in its normal mode.
        EXPECT_EQ(run.after.c_lflag & (ICANON | ECHO), run.before.c_lflag & (ICANON | ECHO));
        EXPECT_EQ(run.after.c_lflag, run.before.c_lflag);
        EXPECT_EQ(run.after.c_iflag, run.before.c_iflag);
        EXPECT_EQ(run.after.c_oflag, run.before.c_oflag);
        if (run.signalNumber == SIGHUP) {
            EXPECT_TRUE(Contains(run.output, "Lost Carrier!"));
        }
        // Every line of the log is whole and one the call can write.
        bool torn = false;
        const std::vector<std::string> lines = LogLines(run.log, torn);
        EXPECT_FALSE(torn) << run.log;
        for (const std::string& line : lines) EXPECT_TRUE(ExpectedLogLine(line)) << "log line: " << line;
    }
}

// ---------------------------------------------------------------------------------------------
// A log that cannot be written.

// A caller on a socket pair, the door without a local screen.
struct SocketCall {
    explicit SocketCall(const TempDir& dir) {
        SpawnOptions options;
        options.arguments = {"--line", "fd:5", "--console", "none", "velora.cfg"};
        options.directory = dir.path();
        options.inheritFd = pair.door;
        options.inheritAs = 5;
        door = std::make_unique<Process>(options);
        pair.CloseDoorEnd();
    }
    SocketPair pair;
    std::unique_ptr<Process> door;
};

void ExpectReturnedToTheBbs(SocketCall& call) {
    ASSERT_TRUE(call.door->Started());
    EXPECT_TRUE(call.pair.ReadUntil(kReturning)) << call.pair.received;
    const ExitStatus status = call.door->Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    EXPECT_FALSE(Contains(call.pair.received, "Sysop has exited chat."));
}

TEST(FaultsE2E, LogThatIsADirectoryReturnsTheCallerToTheBbs) {
    TempDir dir;
    WriteSession(dir, CallerOnCom1(), "0");
    std::filesystem::create_directory(dir.PathOf("velora.log"));
    SocketCall call(dir);
    ExpectReturnedToTheBbs(call);
    // The first log line fails before the introduction.
    EXPECT_FALSE(Contains(call.pair.received, "This is Velora"));
}

TEST(FaultsE2E, LogInAReadOnlyDirectoryReturnsTheCallerToTheBbs) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    TempDir dir;
    WriteSession(dir, CallerOnCom1(), "0");
    chmod(dir.path().c_str(), 0555);
    SocketCall call(dir);
    ExpectReturnedToTheBbs(call);
    chmod(dir.path().c_str(), 0755);
    EXPECT_FALSE(dir.Exists("velora.log"));
}

// The door with a file-size limit, as on a full disk: SIGXFSZ is ignored, so a write past the
// limit fails with EFBIG instead of killing the door.
class FileLimitedDoor {
public:
    FileLimitedDoor(const TempDir& dir, rlim_t limitBytes) : door_(Spec(dir, limitBytes, pair_)) { pair_.CloseDoorEnd(); }
    SocketPair& pair() { return pair_; }
    // True when the door exited by itself with code 0 within the limit.
    bool EndsWithZero(std::string& how) {
        if (!WaitUntil([&] { return door_.TryReap(); })) {
            how = "still running";
            return false;
        }
        const ExitStatus& status = door_.status();
        how = status.exited ? "exit code " + std::to_string(status.code) : "killed by signal " + std::to_string(status.signal);
        return status.exited && status.code == 0;
    }

private:
    static sim::ChildSpec Spec(const TempDir& dir, rlim_t limitBytes, const SocketPair& pair) {
        sim::ChildSpec spec;
        spec.argv = {BinaryPath(), "--line", "fd:5", "--console", "none", "velora.cfg"};
        spec.directory = dir.path();
        spec.newSession = false;
        spec.inherit = {{pair.door, 5}};
        spec.fileSizeLimit = limitBytes;
        return spec;
    }

    SocketPair pair_;
    sim::ChildProcess door_;
};

// An earlier call's log, whole.
const std::string kEarlierLog = "\r\n\r\n12-21-2026 10:00:00 JANE ROE\r\nHi, This is Velora... *<{:-)\r\nMay I help you?\r\n";

TEST(FaultsE2E, FullDiskAtTheStartReturnsTheCallerToTheBbsAndKeepsTheLog) {
    TempDir dir;
    WriteSession(dir, CallerOnCom1(), "0");
    dir.Write("velora.log", kEarlierLog);
    FileLimitedDoor door(dir, kEarlierLog.size());   // not one more byte fits
    EXPECT_TRUE(door.pair().ReadUntil(kReturning)) << door.pair().received;
    std::string how;
    EXPECT_TRUE(door.EndsWithZero(how)) << how;
    EXPECT_EQ(dir.Read("velora.log"), kEarlierLog);
}

TEST(FaultsE2E, DiskFillingUpInTheCallReturnsTheCallerToTheBbsWithTheLogWhole) {
    TempDir dir;
    WriteSession(dir, CallerOnCom1(), "0");
    dir.Write("velora.log", kEarlierLog);
    // Room for this call's header, introduction and longest greeting (66 + 49 bytes), and for
    // part of the caller's first line (47 bytes with its line end; 44 fit after the shortest
    // greeting).
    FileLimitedDoor door(dir, kEarlierLog.size() + 66 + 49 + 12);
    ASSERT_TRUE(door.pair().ReadUntil("\r\n\r\n" + kWhite)) << door.pair().received;
    door.pair().Send("hello there my dear friend how are you today\r\r");
    EXPECT_TRUE(door.pair().ReadUntil(kReturning)) << door.pair().received;
    std::string how;
    EXPECT_TRUE(door.EndsWithZero(how)) << how;

    const std::string log = dir.Read("velora.log");
    ASSERT_EQ(log.compare(0, kEarlierLog.size(), kEarlierLog), 0) << log;
    bool torn = false;
    const std::vector<std::string> lines = LogLines(log, torn);
    // A line is in the log whole or not at all: the next call's lines must not be glued to a
    // piece of this one.
    EXPECT_FALSE(torn) << log;
    EXPECT_EQ(lines.size(), 10u) << log;   // the earlier call's 5 and this call's 5
}

// ---------------------------------------------------------------------------------------------
// Escape sequences in the drop file.

// Every escape sequence in the terminal's output is one the renderer makes: a CSI with numeric
// parameters ending in m, H, J or K, or the cursor's ?25h / ?25l. Returns the first other one.
std::string ForeignSequence(const std::string& output) {
    static const std::regex own(R"(^\x1b\[([0-9;]*[mHJK]|\?25[hl]))");
    for (size_t at = output.find('\x1b'); at != std::string::npos; at = output.find('\x1b', at + 1)) {
        std::smatch match;
        const std::string rest = output.substr(at, 16);
        if (!std::regex_search(rest, match, own)) return rest;
    }
    return "";
}

TEST(FaultsE2E, EscapeSequencesInTheDropFileNeverReachTheOperatorsTerminal) {
    const std::string title = "\x1b]0;owned\x07";
    const std::string clipboard = "\x1b]52;c;ZXZpbA==\x07";
    // Besides the window title and the clipboard: a cursor report request (the terminal would
    // answer it as if typed), cursor moves and an erase of the line.
    const std::vector<std::string> injected = {
        title, clipboard, "\x1b[6n", "\x1b[3C", "\x1b[5A", "\x1b]0;city\x07", "\x1b]52;c;aGk=\x07", "\x1b]2;op\x07",
    };
    sim::DropFile drop = CallerOnCom1();
    drop.userName = "EV" + title + "IL" + clipboard + " NAME\x1b[6n";
    drop.city = "\x1b[3CSPRINGFIELD\x1b]0;city\x07";
    drop.homePhone = "\x1b]52;c;aGk=\x07" "555-1234";
    drop.workPhone = "\x1b[5A\x1b[K555-4321";
    drop.sysopName = "Jane\x1b]2;op\x07 Doe";
    TempDir dir;
    WriteSession(dir, drop, "0");

    ConsolePty console;
    ASSERT_FALSE(console.path.empty());
    DoorOnSocket call(dir, {}, console.path);
    SocketPair& pair = call.pair;
    Process& door = call.door;
    ASSERT_TRUE(door.Started());

    std::string screen;   // everything written to the operator's terminal
    std::string& caller = pair.received;
    auto callerHas = [&](const std::string& text) { return [&caller, text] { return Contains(caller, text); }; };
    ASSERT_TRUE(PumpUntil(pair.caller, caller, console.master, screen, callerHas("\r\n\r\n" + kWhite))) << caller;
    console.Type("\x1b[6~");    // PgDn: the user page with the city and the phones
    const size_t shown = screen.size();
    ASSERT_TRUE(PumpUntil(pair.caller, caller, console.master, screen, [&] { return screen.size() > shown + 100; }));
    console.Type("\x1b[21~");   // F10: the operator's chat greets with the sysop's name
    ASSERT_TRUE(PumpUntil(pair.caller, caller, console.master, screen, callerHas("Hi, This is " + drop.sysopName)))
        << caller;
    console.Type("\x1b[19~");   // F8: back to the BBS
    ASSERT_TRUE(PumpUntil(pair.caller, caller, console.master, screen, callerHas(kReturning))) << caller;
    PumpUntil(pair.caller, caller, console.master, screen, [] { return false; });   // to the door's end
    const ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    DrainNow(console.master, screen);

    // The operator's terminal saw only the renderer's own sequences.
    EXPECT_FALSE(Contains(screen, "\x1b]")) << "an operating-system command reached the terminal";
    for (const std::string& sequence : injected) EXPECT_FALSE(Contains(screen, sequence)) << sequence.substr(1);
    EXPECT_EQ(ForeignSequence(screen).size(), 0u) << ForeignSequence(screen).substr(1);
    EXPECT_TRUE(Contains(screen, "SPRINGFIELD")) << "the user page was shown";

    // The caller got the names as they are: the chat greeting, and the greeting the log names.
    bool torn = false;
    const std::vector<std::string> log = LogLines(dir.Read("velora.log"), torn);
    ASSERT_GE(log.size(), 5u);
    // The log has the names with their control bytes masked.
    const std::string loggedName = chat::MaskedForLog(drop.userName);
    EXPECT_TRUE(log[2].size() > loggedName.size() &&
                log[2].compare(log[2].size() - loggedName.size(), loggedName.size(), loggedName) == 0)
        << log[2];
    const std::string firstName = "Ev" + title + "il" + "\x1b]52;c;zxzpba==\x07";   // capitalised as a name
    int greeting = 0;
    for (int n = 1; n <= 10; ++n) {
        if (log[4] == chat::GreetingText(n, chat::MaskedForLog(firstName))) greeting = n;
    }
    ASSERT_NE(greeting, 0) << log[4];
    const bool named = chat::kGreetings[size_t(greeting - 1)].namesCaller;
    EXPECT_TRUE(Contains(caller, chat::GreetingText(greeting, firstName))) << log[4];
    if (named) {
        EXPECT_TRUE(Contains(caller, firstName));
    }
}

}  // namespace
}  // namespace e2e
