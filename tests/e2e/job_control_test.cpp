// Job control on the operator's terminal: the door, and `velora attach`, started as a shell's
// job on a pseudo-terminal, stopped with SIGTSTP and continued with SIGCONT as ^Z and fg do.
// While stopped the terminal is in its own (cooked) modes; once continued it is raw again, the
// screen is drawn anew, and F8 acts at once, with no Enter after it. The caller's line, also a
// terminal, is not touched by a stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <cstring>
#include <string>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr const char* kF8 = "\x1b[19~";

bool Cooked(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); }
bool Raw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// Stops the binary on the terminal with the signal and continues it; the screen must come back
// with the text.
void StopAndContinue(PtySession& pty, const std::string& screenText, int stopSignal = SIGTSTP) {
    SCOPED_TRACE(strsignal(stopSignal));
    ASSERT_TRUE(Raw(pty.ModesNow()));
    pty.Signal(stopSignal);
    ASSERT_TRUE(WaitUntil([&] { return pty.Stopped(); })) << "not stopped";
    const termios stopped = pty.ModesNow();
    EXPECT_TRUE(Cooked(stopped));
    EXPECT_EQ(stopped.c_lflag, pty.ModesBefore().c_lflag);
    EXPECT_EQ(stopped.c_iflag, pty.ModesBefore().c_iflag);
    EXPECT_EQ(stopped.c_oflag, pty.ModesBefore().c_oflag);

    const size_t shownBefore = pty.output().size();
    pty.Signal(SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return !pty.Stopped() && Raw(pty.ModesNow()); })) << "not raw again";
    // Repainted: the screen's text is drawn again after the continue.
    ASSERT_TRUE(pty.ReadUntil(screenText, kGenerousSeconds, shownBefore)) << pty.output().substr(shownBefore);
}

TEST(JobControl, StoppedDoorGivesTheTerminalBackAndTakesItAgainOnContinue) {
    TempDir dir;
    dir.CopyExamples();
    PtySession pty({"velora.cfg"}, dir.path(), -1, -1, PtyStart::JobOfAShell);
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    StopAndContinue(pty, "This is Velora");
    // Sent with kill, the signals of a background job's terminal access stop the door the same way.
    StopAndContinue(pty, "This is Velora", SIGTTIN);
    pty.Type(kF8);
    EXPECT_TRUE(pty.ReadUntil("Returning You To The BBS")) << pty.output();
    const ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(pty.ModesNow().c_lflag, pty.ModesBefore().c_lflag);
}

TEST(JobControl, StoppedAttachGivesTheTerminalBackAndTakesItAgainOnContinue) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    const std::string socketPath = dir.PathOf("op.sock");
    DoorOnSocket call(dir, {"--operator", socketPath});
    ASSERT_TRUE(call.pair.ReadUntil("\r\n\r\n\x1b[0;1;37m")) << call.pair.received;   // the greeting's end
    PtySession pty({"attach", socketPath}, dir.path(), -1, -1, PtyStart::JobOfAShell);
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    StopAndContinue(pty, "This is Velora");
    pty.Type(kF8);
    EXPECT_TRUE(call.pair.ReadUntil("Returning You To The BBS")) << call.pair.received;
    const ExitStatus door = call.door.Wait();
    EXPECT_TRUE(door.exited && door.code == 0) << call.door.err();
    const ExitStatus attach = pty.Wait();
    EXPECT_TRUE(attach.exited && attach.code == 0);
    EXPECT_EQ(pty.ModesNow().c_lflag, pty.ModesBefore().c_lflag);
}

// The caller's line is not the operator's terminal: it stays raw while the door is stopped, so
// what the caller types meanwhile is neither echoed by the terminal nor held for a line, and the
// door reads it unchanged once continued.
TEST(JobControl, CallersTerminalLineStaysRawWhileTheDoorIsStopped) {
    TempDir dir;
    dir.CopyExamplesForACaller();
    PtySession pty({"--line", "stdio", "--console", "none", "velora.cfg"}, dir.path(), -1, -1, PtyStart::JobOfAShell);
    ASSERT_TRUE(pty.ReadUntil("\r\n\r\n\x1b[0;1;37m")) << pty.output();   // the greeting's end
    const termios running = pty.ModesNow();
    ASSERT_TRUE(Raw(running));
    pty.Signal(SIGTSTP);
    ASSERT_TRUE(WaitUntil([&] { return pty.Stopped(); })) << "not stopped";
    const termios stopped = pty.ModesNow();
    EXPECT_EQ(stopped.c_lflag, running.c_lflag);
    EXPECT_EQ(stopped.c_iflag, running.c_iflag);
    EXPECT_EQ(stopped.c_oflag, running.c_oflag);
    const size_t shownBefore = pty.output().size();
    pty.Type("zq");
    pty.Signal(SIGCONT);
    ASSERT_TRUE(pty.ReadUntil("zq", kGenerousSeconds, shownBefore)) << pty.output().substr(shownBefore);
    EXPECT_EQ(pty.output().find("zqzq", shownBefore), std::string::npos);   // the door's echo alone
    EXPECT_TRUE(Raw(pty.ModesNow()));
    pty.Signal(SIGHUP);
    const ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited && status.code == 0);
    EXPECT_EQ(pty.ModesNow().c_lflag, pty.ModesBefore().c_lflag);
}

}  // namespace
}  // namespace e2e
