// A caller who hangs up while the door is quiet, on every kind of line a BBS hands over: an
// inherited socket, its pseudo-terminal on standard input and output, and a serial device (a
// pseudo-terminal pair stands in for it). No SIGHUP comes: the line itself tells the door. With
// a typing speed of 0 the persona never nudges, so nothing but the hang-up can end the call
// before the caller's hour is up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kWhite = "\x1b[0;1;37m";
const std::string kGreetingEnd = "\r\n\r\n" + kWhite;

// Reads the caller's side until the text came, the end, or the limit.
bool ReadUntil(int fd, std::string& received, const std::string& text) {
    return WaitUntil([&] {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 100) > 0 && (readable.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) received.append(buffer, size_t(n));
        }
        return received.find(text) != std::string::npos;
    });
}

// One line kind: how the door is started on it, the caller's end to read and close, and the
// door's ends that the test holds until the door has greeted (a pseudo-terminal whose device
// side nobody holds reads as hung up).
struct LineKind {
    const char* what;
    std::function<void(SpawnOptions&, int& callerEnd, std::vector<int>& doorEnds)> setUp;
};

void OnPseudoTerminal(int& master, int& slave) {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
}

const LineKind kLineKinds[] = {
    {"socket",
     [](SpawnOptions& options, int& callerEnd, std::vector<int>& doorEnds) {
         auto pair = std::make_shared<SocketPair>();
         callerEnd = fcntl(pair->caller, F_DUPFD_CLOEXEC, 0);
         doorEnds.push_back(fcntl(pair->door, F_DUPFD_CLOEXEC, 0));
         options.arguments = {"--line", "fd:5"};
         options.inheritFd = doorEnds.back();
         options.inheritAs = 5;
     }},
    {"pseudo-terminal on standard input and output",
     [](SpawnOptions& options, int& callerEnd, std::vector<int>& doorEnds) {
         int slave = -1;
         OnPseudoTerminal(callerEnd, slave);
         doorEnds.push_back(slave);
         options.arguments = {"--line", "stdio"};
         options.stdinFd = slave;
         options.stdoutFd = slave;
     }},
    {"serial pseudo-terminal pair",
     [](SpawnOptions& options, int& callerEnd, std::vector<int>& doorEnds) {
         int slave = -1;
         OnPseudoTerminal(callerEnd, slave);
         options.arguments = {"--line", std::string("tty:") + ttyname(slave)};
         doorEnds.push_back(slave);   // the door opens the device itself
     }},
};

// The door on one line kind in dir, with no local screen, once it has greeted: the caller's
// end and what it has received so far. The door's own ends are closed, so that only the caller
// holds the line.
void StartGreeted(const LineKind& kind, const TempDir& dir, std::unique_ptr<Process>& door, int& callerEnd,
                  std::string& received) {
    SpawnOptions options;
    std::vector<int> doorEnds;
    kind.setUp(options, callerEnd, doorEnds);
    ASSERT_GE(callerEnd, 0);
    for (const char* argument : {"--console", "none", "velora.cfg"}) options.arguments.push_back(argument);
    options.directory = dir.path();
    door = std::make_unique<Process>(options);
    ASSERT_TRUE(door->Started());
    const bool greeted = ReadUntil(callerEnd, received, kGreetingEnd);
    for (int fd : doorEnds) close(fd);
    ASSERT_TRUE(greeted) << received << door->err();
}

TEST(HangUpE2E, SilentCallerHangingUpEndsTheDoorAtOnceOnEveryLineKind) {
    for (const LineKind& kind : kLineKinds) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        dir.CopyExamplesForACaller("0");   // typing speed 0: the persona never nudges
        int callerEnd = -1;
        std::unique_ptr<Process> started;
        std::string received;
        ASSERT_NO_FATAL_FAILURE(StartGreeted(kind, dir, started, callerEnd, received));
        Process& door = *started;
        close(callerEnd);   // the caller hangs up and says nothing more

        const ExitStatus status = door.Wait();
        EXPECT_FALSE(status.timedOut);
        EXPECT_TRUE(status.exited) << "signal " << status.signal;
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(door.err(), "velora: Lost Carrier! (port COM1, node directory " +
                                  std::filesystem::canonical(dir.path()).string() + ")\n");
        const std::string log = dir.Read("velora.log");
        const std::vector<std::string> lines = LogLines(log);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << log;
        EXPECT_EQ(lines.size(), 5u) << log;   // two empty lines, header, introduction, greeting
    }
}

// The caller hangs up while the persona types its answer at the example's speed: the door ends
// at once, in the middle of the answer, with exit code 0 and the log
// whole (the caller's line and the answer the door chose, each line ended).
TEST(HangUpE2E, HangUpWhileThePersonaTypesEndsTheDoorWithTheLogWhole) {
    for (const LineKind& kind : {kLineKinds[0], kLineKinds[1]}) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        dir.CopyExamplesForACaller("2500");
        int callerEnd = -1;
        std::unique_ptr<Process> started;
        std::string received;
        ASSERT_NO_FATAL_FAILURE(StartGreeted(kind, dir, started, callerEnd, received));
        Process& door = *started;
        const std::string line = "i love you\r\r";   // the second Enter ends the hold
        ASSERT_EQ(write(callerEnd, line.data(), line.size()), ssize_t(line.size()));
        // The answer has begun: the persona's colour, then its first letter.
        const size_t from = received.size();
        // (The greeting already brought that colour: look only at what came after the line.)
        const std::string answerColour = "\x1b[0;1;32m";
        ASSERT_TRUE(WaitUntil([&] {
            ReadUntil(callerEnd, received, answerColour);
            const size_t colour = received.find(answerColour, from);
            return colour != std::string::npos &&
                   received.find_first_not_of("\r\n", colour + answerColour.size()) != std::string::npos;
        })) << received;
        close(callerEnd);   // the caller hangs up in the middle of the answer

        const ExitStatus status = door.Wait();
        EXPECT_FALSE(status.timedOut);
        EXPECT_TRUE(status.exited) << "signal " << status.signal;
        EXPECT_EQ(status.code, 0);
        EXPECT_NE(door.err().find("Lost Carrier!"), std::string::npos) << door.err();
        const std::string log = dir.Read("velora.log");
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << log;
        const std::vector<std::string> lines = LogLines(log);
        EXPECT_EQ(lines.size(), 7u) << log;   // the greeting's five, the caller's line, the answer
        EXPECT_NE(log.find("i love you"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace e2e
