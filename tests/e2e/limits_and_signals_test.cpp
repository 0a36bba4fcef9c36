// A door that is ended from outside, by a signal whose default action ends a process or by the
// file-size limit, leaves the operator's and the caller's terminals as it found them and the
// log whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

void ExpectModesGivenBack(const PtySession& pty) {
    const termios after = pty.ModesNow();
    EXPECT_EQ(after.c_lflag, pty.ModesBefore().c_lflag);
    EXPECT_EQ(after.c_iflag, pty.ModesBefore().c_iflag);
    EXPECT_EQ(after.c_oflag, pty.ModesBefore().c_oflag);
}

// A resource limit of the test process, changed for the binaries it starts meanwhile.
class ScopedLimit {
public:
    ScopedLimit(int resource, rlim_t soft) : resource_(resource) {
        getrlimit(resource_, &saved_);
        rlimit changed = saved_;
        changed.rlim_cur = soft;
        setrlimit(resource_, &changed);
    }
    ~ScopedLimit() { setrlimit(resource_, &saved_); }
    ScopedLimit(const ScopedLimit&) = delete;
    ScopedLimit& operator=(const ScopedLimit&) = delete;

private:
    int resource_;
    rlimit saved_{};
};

struct FatalCase {
    int signalNumber;
    bool callerOnTheTerminal;   // the terminal is the caller's stdio line, not the console
};

TEST(LimitsAndSignals, SignalsThatEndTheDoorGiveTheTerminalBackFirst) {
    const ScopedLimit noCoreFiles(RLIMIT_CORE, 0);
    const std::vector<FatalCase> cases = {
        {SIGQUIT, false}, {SIGUSR1, false}, {SIGALRM, false},   {SIGXCPU, false},
        {SIGRTMIN + 2, false}, {SIGQUIT, true}, {SIGUSR2, true}, {SIGVTALRM, true},
    };
    for (const FatalCase& row : cases) {
        SCOPED_TRACE(std::string(row.callerOnTheTerminal ? "stdio line, " : "console, ") + "signal " +
                     std::to_string(row.signalNumber));
        TempDir dir;
        std::vector<std::string> arguments = {"velora.cfg"};
        if (row.callerOnTheTerminal) {
            dir.CopyExamplesForACaller();
            arguments = {"--line", "stdio", "velora.cfg"};
        } else {
            dir.CopyExamples();
        }
        PtySession pty(arguments, dir.path());
        ASSERT_TRUE(pty.ReadUntil("This is Velora")) << pty.output();
        pty.Signal(row.signalNumber);
        const ExitStatus status = pty.Wait();
        EXPECT_FALSE(status.exited);
        EXPECT_EQ(status.signal, row.signalNumber);
        ExpectModesGivenBack(pty);
    }
}

TEST(LimitsAndSignals, FileSizeLimitEndsTheCallWithTheLogWhole) {
    TempDir dir;
    dir.CopyExamples();
    // An earlier call's lines fill the log up to a few bytes below the limit: the new call's
    // two empty lines still fit, its header line does not.
    const std::string earlier = std::string(1000, 'x') + "\r\n";
    dir.Write("velora.log", earlier);
    PtySession* started = nullptr;
    {
        const ScopedLimit fileSize(RLIMIT_FSIZE, earlier.size() + 4 + 10);
        started = new PtySession({"velora.cfg"}, dir.path());
    }
    std::unique_ptr<PtySession> pty(started);
    ASSERT_TRUE(pty->ReadUntil("Returning to The Velvet Lounge BBS")) << pty->output();
    const ExitStatus status = pty->Wait();
    EXPECT_TRUE(status.exited) << "killed by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    ExpectModesGivenBack(*pty);
    EXPECT_EQ(dir.Read("velora.log"), earlier + "\r\n\r\n");
}

}  // namespace
}  // namespace e2e
