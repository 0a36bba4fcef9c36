// The built binary as a BBS and an operator start it: the greeting on the operator's screen,
// start-up failures, the command line, and the terminal given back after a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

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

TEST(Startup, CommandLineErrorsExitWithTwoAndOneLine) {
    TempDir dir;
    const std::vector<std::vector<std::string>> rows = {
        {"--bogus", "velora.cfg"},
        {"--console", "/no/such/terminal", "velora.cfg"},
        {"--digiboard", "D000-320", "velora.cfg"},
        {"--line", "what:ever", "velora.cfg"},
        {"--line", "fd:97", "velora.cfg"},   // a descriptor the door was not given
        {"--telnet", "velora.cfg"},
    };
    for (const auto& arguments : rows) {
        RunResult result = RunBinary(arguments, dir.path());
        EXPECT_TRUE(result.status.exited) << arguments[0];
        EXPECT_EQ(result.status.code, 2) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(result.err.rfind("velora: ", 0), 0u) << result.err;
        ASSERT_FALSE(result.err.empty());
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_EQ(result.out, "");
    }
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
