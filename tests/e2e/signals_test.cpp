// The signals a BBS sends, on the binary running on a pseudo-terminal as its operator's screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <regex>
#include <string>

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

// A signal that comes at the very start (here: already waiting when the door's first
// instruction runs, as the door's parent blocked it) ends the call the door's own way: exit 0,
// and for the hang-up the lost carrier's report. A few starts of each.
TEST(Signals, ASignalAtTheVeryStartEndsTheCallInTheOrderlyWay) {
    struct Case {
        int signalNumber;
        const char* reported;   // in the report file, or nullptr
    };
    for (const Case& c : {Case{SIGHUP, "Lost Carrier!"}, Case{SIGTERM, nullptr}, Case{SIGINT, nullptr}}) {
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(std::string(strsignal(c.signalNumber)) + ", start " + std::to_string(start));
            TempDir dir;
            dir.CopyExamplesForACaller("50");
            sigset_t only, previous;
            sigemptyset(&only);
            sigaddset(&only, c.signalNumber);
            sigprocmask(SIG_BLOCK, &only, &previous);   // the door inherits the blocked signal
            DoorOnSocket call(dir);
            call.door.Signal(c.signalNumber);
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            const ExitStatus status = call.door.Wait();
            EXPECT_FALSE(status.timedOut);
            EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
            EXPECT_EQ(status.code, 0);
            if (c.reported != nullptr) {
                ASSERT_TRUE(dir.Exists("velora-report.log"));
                EXPECT_TRUE(std::regex_search(dir.Read("velora-report.log"),
                                              std::regex(" velora\\[" + std::to_string(call.door.pid()) + "\\]: " +
                                                         c.reported)))
                    << dir.Read("velora-report.log");
            }
        }
    }
}

}  // namespace
}  // namespace e2e
