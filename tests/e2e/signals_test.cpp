// The signals a BBS sends, on the binary running on a pseudo-terminal as its operator's screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

// A typed key is echoed in the caller's bright white, its colour sent first in its frame.
constexpr const char* kEchoedHash = "97;40m#";

void ExpectModesGivenBack(const PtySession& pty) {
    termios after = pty.ModesNow();
    EXPECT_EQ(after.c_lflag, pty.ModesBefore().c_lflag);
    EXPECT_EQ(after.c_iflag, pty.ModesBefore().c_iflag);
    EXPECT_EQ(after.c_oflag, pty.ModesBefore().c_oflag);
}

TEST(Signals, HangupIsALostCarrier) {
    TempDir dir;
    dir.CopyExamples();
    PtySession pty({"velora.cfg"}, dir.path());
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    pty.Signal(SIGHUP);
    ASSERT_TRUE(pty.ReadUntil("Lost Carrier!")) << pty.output();
    ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    ExpectModesGivenBack(pty);
    // The log is whole: the call's header and introduction are in it.
    EXPECT_NE(dir.Read("velora.log").find("Hi, This is Velora"), std::string::npos);
}

TEST(Signals, InterruptIsHarmlessOnceTheDoorIsUp) {
    // The door makes Ctrl-C harmless during its start-up; a SIGINT afterwards changes nothing,
    // and keys typed after it are still echoed.
    TempDir dir;
    dir.CopyExamples();
    PtySession pty({"velora.cfg"}, dir.path());
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    pty.Signal(SIGINT);
    pty.Type("#");
    ASSERT_TRUE(pty.ReadUntil(kEchoedHash)) << pty.output();
    pty.Signal(SIGTERM);
    ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    ExpectModesGivenBack(pty);
}

TEST(Signals, ControlCAtTheKeyboardIsAKeyNotASignal) {
    // Raw mode keeps the terminal from turning Ctrl-C into SIGINT: the door goes on.
    TempDir dir;
    dir.CopyExamples();
    PtySession pty({"velora.cfg"}, dir.path());
    ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
    pty.Type("\x03" "#");
    ASSERT_TRUE(pty.ReadUntil(kEchoedHash)) << pty.output();
    pty.Type("\x1b[19~");   // F8: back to the BBS
    ASSERT_TRUE(pty.ReadUntil("Returning You To The BBS")) << pty.output();
    ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    ExpectModesGivenBack(pty);
}

}  // namespace
}  // namespace e2e
