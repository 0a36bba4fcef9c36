// The built binary as a BBS and an operator start it: the greeting on the operator's screen,
// start-up failures, the command line, and the terminal given back after a signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

// Every greeting the persona may choose, by a piece that stays on one line of the pane.
const std::vector<std::string> kGreetings = {
    "What'cha need, ",     "long time no type, ", "Glad ya called, ",  "Where ya been hiding, ",
    "am I glad you called", "anything I can help",  "Look who's here",  "May I help you?",
    "are you there, ",     "Couldn't live without me",
};

constexpr tcflag_t kCookedLocalModes = ICANON | ECHO | ISIG;

TEST(Startup, OperatorSeesTheIntroductionAndAGreetingThenF8EndsTheCall) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.CopyExamples();
    TmuxSession tmux;
    // After the door, the pane's terminal modes are written down for the test to read.
    std::string command = ShellQuote(BinaryPath()) + " velora.cfg; stty -a > modes.txt; exec sleep 600";
    ASSERT_TRUE(tmux.Start(dir.path(), command));

    ASSERT_TRUE(tmux.WaitFor("Hi,  This is ")) << tmux.Capture();
    EXPECT_NE(tmux.WaitForAny(kGreetings), "") << tmux.Capture();
    // The status area shows the caller on row 23 of the 80 x 25 screen.
    std::string pane = tmux.Capture();
    EXPECT_NE(pane.find("JOHN SMITH"), std::string::npos) << pane;

    tmux.SendKeys("F8");   // the operator throws the caller back to the BBS
    ASSERT_TRUE(tmux.WaitFor("Returning to ")) << tmux.Capture();
    std::string modes;
    ASSERT_TRUE(WaitUntil([&] {
        modes = dir.Read("modes.txt");
        return modes.find("icanon") != std::string::npos;   // stty has written its line
    })) << modes;
    std::istringstream words(modes);
    std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost", "ixon"}) {
        EXPECT_TRUE(flags.count(flag)) << flag << " in " << modes;
    }
    // The last screen stays readable after the door has ended.
    EXPECT_NE(tmux.Capture().find("Returning to "), std::string::npos);
}

TEST(Startup, MissingConfigurationFileIsReportedOnStandardErrorInCapitals) {
    TempDir dir;
    RunResult result = RunBinary({"--console", "none", "no/such.cfg"}, dir.path());
    ASSERT_FALSE(result.status.timedOut);
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 0);
    EXPECT_NE(result.err.find("Could Not Read NO/SUCH.CFG"), std::string::npos) << result.err;
}

TEST(Startup, SigtermDuringTheStartupWaitEndsTheDoorInItsOrderlyWay) {
    // The door waits 5 seconds after "Could Not Read"; SIGTERM ends it from inside that wait
    // through its own end (exit code 0), not by dying of the signal.
    TempDir dir;
    SpawnOptions options;
    options.arguments = {"--console", "none", "missing.cfg"};
    options.directory = dir.path();
    Process door(options);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(door.WaitForStderr("Could Not Read MISSING.CFG")) << door.err();
    door.Signal(SIGTERM);
    ExitStatus status = door.Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
}

// A command line that does not say what to run gets the reason (when there is one) and the
// short usage; a line or console that cannot be had is one line. Exit 2 either way.
TEST(Startup, CommandLineErrorsExitWithTwo) {
    TempDir dir;
    struct Row {
        std::vector<std::string> arguments;
        bool usage;
    };
    const std::vector<Row> rows = {
        {{"--bogus", "velora.cfg"}, true},
        {{"--digiboard", "D000-320", "velora.cfg"}, true},
        {{"--line", "what:ever", "velora.cfg"}, true},
        {{"--telnet", "velora.cfg"}, true},
        {{}, true},
        {{"--console", "none"}, true},
        {{"--check"}, true},
        {{"--console", "/no/such/terminal", "velora.cfg"}, false},
        {{"--line", "fd:97", "velora.cfg"}, false},   // a descriptor the door was not given
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& argument : row.arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        RunResult result = RunBinary(row.arguments, dir.path());
        EXPECT_TRUE(result.status.exited);
        EXPECT_EQ(result.status.code, 2);
        EXPECT_EQ(result.out, "");
        const size_t usage = result.err.find("usage: velora ");
        if (row.usage) {
            EXPECT_NE(usage, std::string::npos) << result.err;
            EXPECT_TRUE(usage == 0 || result.err.rfind("velora: ", 0) == 0) << result.err;
            EXPECT_EQ(result.err.find("--line tty:PATH"), std::string::npos) << "the short usage: " << result.err;
        } else {
            EXPECT_EQ(usage, std::string::npos) << result.err;
            EXPECT_EQ(result.err.rfind("velora: ", 0), 0u) << result.err;
            ASSERT_FALSE(result.err.empty());
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        }
    }
}

// The example's DOOR.SYS says COM0: and no --line names a caller's line: a local session, the
// operator's keys answered on the local screen; --check says which kind of call each makes.
TEST(Startup, ComZeroWithoutTheLineNamedIsALocalSessionAndCheckSaysSo) {
    TempDir dir;
    dir.CopyExamples();
    RunResult local = RunBinary({"--check", "velora.cfg"}, dir.path());
    EXPECT_NE(local.out.find("DOOR.SYS line 1 gives port 0: a local session"), std::string::npos) << local.out;
    RunResult onLine = RunBinary({"--check", "--line", "fd:5", "velora.cfg"}, dir.path());
    EXPECT_NE(onLine.out.find("DOOR.SYS line 1 gives port 0 and --line names the caller's line: a call on that "
                              "line, served as on COM1"),
              std::string::npos)
        << onLine.out;

    PtySession pty({"velora.cfg"}, dir.path());
    ASSERT_TRUE(pty.Started());
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    pty.Type("bye\r\r");
    ASSERT_TRUE(pty.ReadUntil("Returning to ")) << pty.output();
    const ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

// Without a local screen a start-up failure reaches the system log, here a log socket the test
// binds and names to the door as a system logger's would be found: one message from velora
// with its process id, naming the file and the node directory.
TEST(Startup, StartupFailureWithoutLocalScreenReachesTheSystemLog) {
    TempDir dir;
    dir.CopyExamples();
    std::filesystem::remove(dir.PathOf("DOOR.SYS"));
    const std::string socketPath = dir.PathOf("log.sock");
    const int logger = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(logger, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    setenv("VELORA_SYSLOG_SOCKET", socketPath.c_str(), 1);

    SpawnOptions options;
    options.arguments = {"--console", "none", "velora.cfg"};
    options.directory = dir.path();
    Process door(options);
    ASSERT_TRUE(door.Started());
    const ExitStatus status = door.Wait();
    EXPECT_EQ(status.code, 0);
    const std::string directory = std::filesystem::canonical(dir.path()).string();
    const std::string text = "Could Not Read DOOR.SYS (file " + directory + "/DOOR.SYS, node directory " + directory + ")";
    EXPECT_EQ(door.err(), "velora: " + text + "\n");

    char buffer[2048];
    const ssize_t n = recv(logger, buffer, sizeof buffer, MSG_DONTWAIT);
    close(logger);
    ASSERT_GT(n, 0) << "nothing reached the log socket";
    const std::string message(buffer, size_t(n));
    // <facility user, warning> then the time stamp, then the tag.
    EXPECT_EQ(message.rfind("<12>", 0), 0u) << message;
    const std::string tagged = " velora[" + std::to_string(door.pid()) + "]: " + text;
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), tagged.size())), tagged) << message;
    EXPECT_EQ(message.find(tagged), 4u + 15u) << "the time stamp is Mmm dd hh:mm:ss: " << message;
}

// A BBS that marks nothing close-on-exec hands the door its open pipes and files besides the
// caller's line: the door closes them at start-up (the pipe's reader sees its end while the
// call goes on) and keeps the line it was told of.
TEST(Startup, InheritedDescriptorsTheDoorDoesNotUseAreClosed) {
    TempDir dir;
    dir.CopyExamplesForACaller("50");
    SocketPair pair;
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int script = open(dir.PathOf("velora.cfg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(script, 0);
    SpawnOptions options;
    options.arguments = {"--line", "fd:5", "--console", "none", "velora.cfg"};
    options.directory = dir.path();
    options.inheritFd = pair.door;
    options.inheritAs = 5;
    options.alsoInherit = {{pipeEnds[1], 7}, {script, 9}};
    Process door(options);
    pair.CloseDoorEnd();
    close(pipeEnds[1]);
    close(script);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(pair.ReadUntil("\r\n\r\n\x1b[0;1;37m")) << pair.received << door.err();

    const std::string fds = "/proc/" + std::to_string(door.pid()) + "/fd/";
    EXPECT_TRUE(std::filesystem::exists(fds + "5")) << "the caller's line is the door's";
    EXPECT_FALSE(std::filesystem::exists(fds + "7")) << "the pipe";
    EXPECT_FALSE(std::filesystem::exists(fds + "9")) << "the script file";
    pollfd reader{pipeEnds[0], POLLIN, 0};
    EXPECT_EQ(poll(&reader, 1, 0), 1);
    char byte;
    EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0) << "no writer is left: the door holds none";
    close(pipeEnds[0]);

    pair.Send("bye\r\r");
    EXPECT_TRUE(pair.ReadUntil("Returning to")) << pair.received;
    const ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

TEST(Startup, VersionAndHelp) {
    TempDir dir;
    RunResult version = RunBinary({"--version"}, dir.path());
    EXPECT_EQ(version.status.code, 0);
    EXPECT_EQ(version.out, "velora " VELORA_VERSION "\n");
    RunResult help = RunBinary({"--help"}, dir.path());
    EXPECT_EQ(help.status.code, 0);
    EXPECT_NE(help.out.find("--line"), std::string::npos);
    EXPECT_NE(help.out.find("CONFIG-PATH"), std::string::npos);
}

TEST(Startup, SigtermOnAPseudoTerminalGivesTheTerminalBack) {
    TempDir dir;
    dir.CopyExamples();
    PtySession pty({"velora.cfg"}, dir.path());
    ASSERT_TRUE(pty.Started());
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    // The door has the terminal in raw mode now.
    EXPECT_EQ(pty.ModesNow().c_lflag & kCookedLocalModes, 0u);
    pty.Signal(SIGTERM);
    ExitStatus status = pty.Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    termios after = pty.ModesNow();
    EXPECT_EQ(after.c_lflag, pty.ModesBefore().c_lflag);
    EXPECT_EQ(after.c_iflag, pty.ModesBefore().c_iflag);
    EXPECT_EQ(after.c_oflag, pty.ModesBefore().c_oflag);
    // Colours reset and the cursor shown as the last thing written.
    EXPECT_NE(pty.output().rfind("\x1b[0m\x1b[?25h"), std::string::npos);
}

}  // namespace
}  // namespace e2e
