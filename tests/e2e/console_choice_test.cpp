// A BBS runs the door on the caller's pseudo-terminal. A console that is that same terminal,
// however it is named, would hand the operator's hot-keys (F5 is a shell) to the caller: the
// door refuses it before it starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

struct ConsoleForm {
    const char* line;
    const char* console;
};

// Every way of naming the caller's own terminal as the console.
const ConsoleForm kCallersTerminal[] = {
    {"stdio", "/dev/tty"},
    {"stdio", "/dev/stdin"},
    {"stdio", "/dev/fd/1"},
    {"stdio", PtySession::kOwnPath},
    {"fd:0", "/dev/tty"},
    {"fd:0", PtySession::kOwnPath},
};

TEST(ConsoleChoice, EveryNameOfTheCallersTerminalIsRefused) {
    for (const ConsoleForm& form : kCallersTerminal) {
        SCOPED_TRACE(std::string("--line ") + form.line + " --console " + form.console);
        TempDir dir;
        dir.CopyExamples();
        PtySession pty({"--line", form.line, "--console", form.console, "velora.cfg"}, dir.path());
        ASSERT_TRUE(pty.Started());
        ExitStatus status = pty.Wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 2);
        EXPECT_NE(pty.output().find("is the caller's line"), std::string::npos) << pty.output();
        EXPECT_EQ(pty.output().find("This is Velora"), std::string::npos) << pty.output();
        EXPECT_FALSE(dir.Exists("velora.log"));
    }
}

}  // namespace
}  // namespace e2e
