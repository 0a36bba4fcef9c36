// The operator's F5 shell on the real terminal: it gets the terminal in its normal mode in the
// door's directory, and the door takes the terminal back afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kPrompt = "operator-shell> ";

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
private:
    const char* name_;
    std::optional<std::string> old_;
};

// The door on a terminal with the operator in its F5 shell (/bin/sh, prompting kPrompt).
struct DoorInShell {
    ScopedEnv shell{"SHELL", "/bin/sh"};
    ScopedEnv prompt{"PS1", kPrompt};
    TempDir dir;
    std::unique_ptr<PtySession> pty;

    // Starts the door in the example's directory and presses F5 until the shell prompts.
    void Start() {
        dir.CopyExamples();
        pty = std::make_unique<PtySession>(std::vector<std::string>{"velora.cfg"}, dir.path());
        ASSERT_TRUE(pty->ReadUntil("This is Velora")) << pty->output();
        pty->Type(kF5);
        ASSERT_TRUE(pty->ReadUntil(kPrompt)) << pty->output();
    }
};

TEST(OperatorShell, RunsInTheDoorsDirectoryOnACookedTerminalAndGivesItBack) {
    DoorInShell door;
    ASSERT_NO_FATAL_FAILURE(door.Start());
    TempDir& dir = door.dir;
    PtySession& pty = *door.pty;
    // The shell has the terminal as it was before the door: line editing and echo.
    termios modes = pty.ModesNow();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
    pty.Type("pwd > where.txt; exit\r");
    ASSERT_TRUE(pty.ReadUntil("I'm Back!")) << pty.output();
    EXPECT_EQ(pty.ModesNow().c_lflag & (ICANON | ECHO), 0u);   // the door's raw mode again
    std::string where = dir.Read("where.txt");
    EXPECT_EQ(std::filesystem::canonical(where.substr(0, where.find('\n'))),
              std::filesystem::canonical(dir.path()));
    pty.Signal(SIGTERM);
    ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(pty.ModesNow().c_lflag, pty.ModesBefore().c_lflag);
}

TEST(OperatorShell, SigtermWhileTheShellRunsEndsShellAndDoor) {
    // The BBS ends the door while the operator is in the shell: the shell is hung up, and the
    // door ends in its orderly way with the terminal given back.
    DoorInShell door;
    ASSERT_NO_FATAL_FAILURE(door.Start());
    PtySession& pty = *door.pty;
    pty.Signal(SIGTERM);
    ExitStatus status = pty.Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(pty.ModesNow().c_lflag, pty.ModesBefore().c_lflag);
}

TEST(OperatorShell, AShellThatCannotStartReturnsTheCallerToTheBbs) {
    ScopedEnv shell("SHELL", "/no/such/shell");
    TempDir dir;
    dir.CopyExamples();
    PtySession pty({"velora.cfg"}, dir.path());
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    pty.Type(kF5);
    ASSERT_TRUE(pty.ReadUntil("Returning to ")) << pty.output();
    ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(pty.ModesNow().c_lflag, pty.ModesBefore().c_lflag);
}

}  // namespace
}  // namespace e2e
