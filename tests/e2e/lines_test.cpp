// The caller's line of the built binary: a caller on an inherited socket, a telnet caller on the
// listening line (a raw client that checks the negotiation, and Debian's telnet where it is
// installed), and a caller on the BBS's pseudo-terminal through standard input and output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/descriptor.h"

namespace {

const std::string kCyan = "\x1b[0;1;36m";
const std::string kGreen = "\x1b[0;1;32m";
const std::string kWhite = "\x1b[0;1;37m";
const std::string kIntroduction = kCyan + "Hi,  This is Velora... *<{:-)";

// The ten greetings for the example caller (first name John).
const std::vector<std::string>& kGreetings = e2e::ExampleGreetings();

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// WILL ECHO, WILL SGA, DO SGA, WILL BINARY, DO BINARY.
const std::string kOffers = Bytes({255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0});

// The example session for a caller on COM1. A typing speed of 300 types quickly and gives a
// silent caller a nudge after about 3 seconds, at which send the door notices a hang-up.
void PrepareSession(const e2e::TempDir& dir) {
    dir.CopyExamplesForACaller("300");
}


// The introduction comes in cyan, then one of the greetings in green, typed, then the caller's
// white.
void ExpectIntroductionAndGreeting(const std::string& received) {
    const size_t intro = received.find(kIntroduction);
    ASSERT_NE(intro, std::string::npos) << received;
    const size_t green = received.find(kGreen, intro);
    ASSERT_NE(green, std::string::npos) << received;
    const size_t white = received.find("\r\n\r\n" + kWhite, green);
    ASSERT_NE(white, std::string::npos) << received;
    const std::string greeting = e2e::Typed(received.substr(green + kGreen.size(), white - green - kGreen.size()));
    bool known = false;
    for (const std::string& candidate : kGreetings) known = known || greeting == candidate;
    EXPECT_TRUE(known) << "greeting: " << greeting;
}

using e2e::ConnectLoopback;
using e2e::FreeLoopbackPort;

// Reads from fd until the bytes hold the text, the end, or the generous limit.
bool ReadUntil(int fd, std::string& received, const std::string& text) {
    for (int waited = 0; waited < e2e::kGenerousSeconds * 10;) {
        if (received.find(text) != std::string::npos) return true;
        const sim::ReadOutcome outcome = sim::ReadAvailable(fd, received, 100);
        if (outcome == sim::ReadOutcome::Ended) break;
        if (outcome == sim::ReadOutcome::Nothing) ++waited;
    }
    return received.find(text) != std::string::npos;
}

TEST(LinesE2E, CallerOnInheritedSocketIsGreetedInColourAndHangUpEndsWithZero) {
    e2e::TempDir dir;
    PrepareSession(dir);
    e2e::SocketPair pair;
    e2e::SpawnOptions options;
    options.arguments = {"--line", "fd:5", "--console", "none", "velora.cfg"};
    options.directory = dir.path();
    options.inheritFd = pair.door;
    options.inheritAs = 5;
    e2e::Process door(options);
    ASSERT_TRUE(door.Started());
    pair.CloseDoorEnd();

    ASSERT_TRUE(pair.ReadUntil("\r\n\r\n" + kWhite)) << pair.received;
    EXPECT_EQ(pair.received.find(Bytes({255})), std::string::npos);  // no telnet without --telnet
    ExpectIntroductionAndGreeting(pair.received);

    pair.CloseCallerEnd();
    const e2e::ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_NE(door.err().find("Lost Carrier!"), std::string::npos) << door.err();
}

TEST(LinesE2E, TelnetCallerOnListeningLineNegotiatesAndIsEchoed) {
    e2e::TempDir dir;
    PrepareSession(dir);
    const int port = FreeLoopbackPort();
    e2e::SpawnOptions options;
    options.arguments = {"--line", "listen:" + std::to_string(port), "--console", "none", "velora.cfg"};
    options.directory = dir.path();
    e2e::Process door(options);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(door.WaitForStderr("velora: waiting for a telnet caller on 127.0.0.1:" + std::to_string(port) +
                                   "\n"))
        << door.err();

    const int caller = ConnectLoopback(port);
    ASSERT_GE(caller, 0);
    std::string received;
    ASSERT_TRUE(ReadUntil(caller, received, kOffers)) << received;
    EXPECT_EQ(received.find(kOffers), 0u);
    // The client agrees to everything, in one packet with its first keys.
    const std::string agree = Bytes({255, 253, 1, 255, 253, 3, 255, 251, 3, 255, 253, 0, 255, 251, 0});
    ASSERT_EQ(write(caller, agree.data(), agree.size()), static_cast<ssize_t>(agree.size()));
    ASSERT_TRUE(ReadUntil(caller, received, "\r\n\r\n" + kWhite)) << received;
    ExpectIntroductionAndGreeting(received);
    // Acknowledgements get no answer: after the offers only the door's text comes.
    EXPECT_EQ(received.find(Bytes({255}), kOffers.size()), std::string::npos);

    // Keys with telnet commands among them come back as the door's echo, commands stripped.
    const std::string keys = Bytes({'z', 255, 241, 'q', 255, 250, 31, 0, 80, 0, 24, 255, 240, 'x'});
    ASSERT_EQ(write(caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ASSERT_TRUE(ReadUntil(caller, received, "zqx")) << received;

    close(caller);
    const e2e::ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

TEST(LinesE2E, DebianTelnetClientIsGreeted) {
    if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
    e2e::TempDir dir;
    PrepareSession(dir);
    const int port = FreeLoopbackPort();
    e2e::SpawnOptions options;
    options.arguments = {"--line", "listen:" + std::to_string(port), "--console", "none", "velora.cfg"};
    options.directory = dir.path();
    e2e::Process door(options);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(door.WaitForStderr("waiting for a telnet caller")) << door.err();

    // The client reads its keys from a pipe and writes the session to another.
    int screen[2];
    ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
    sim::ChildSpec spec;
    spec.argv = {"/usr/bin/telnet", "127.0.0.1", std::to_string(port)};
    spec.newSession = false;
    spec.in = sim::ChildStream::Pipe();
    spec.out = spec.err = sim::ChildStream::Of(screen[1]);
    sim::ChildProcess client(spec);
    close(screen[1]);
    ASSERT_TRUE(client.Started());
    std::string received;
    EXPECT_TRUE(ReadUntil(screen[0], received, kIntroduction)) << received;
    EXPECT_TRUE(ReadUntil(screen[0], received, "\r\n\r\n" + kWhite)) << received;
    ExpectIntroductionAndGreeting(received);

    client.Signal(SIGTERM);
    client.Wait(e2e::kGenerousSeconds * 1000, [](int timeoutMs) { poll(nullptr, 0, timeoutMs); });
    client.CloseInput();
    close(screen[0]);
    const e2e::ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

// The BBS runs the door on its pseudo-terminal in cooked mode: the door makes it raw (no second
// echo, CR stays CR) and gives the modes back at the end, here after the BBS's SIGHUP.
TEST(LinesE2E, StdioOnPseudoTerminalIsRawWhileRunningAndRestoredAfterHangUp) {
    e2e::TempDir dir;
    PrepareSession(dir);
    e2e::PtySession session({"--line", "stdio", "--console", "none", "velora.cfg"}, dir.path());
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.ReadUntil("\r\n\r\n" + kWhite)) << session.output();
    ExpectIntroductionAndGreeting(session.output());
    const termios running = session.ModesNow();
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(running.c_iflag & ICRNL, 0u);
    EXPECT_EQ(running.c_oflag & OPOST, 0u);

    session.Type("zq");
    ASSERT_TRUE(session.ReadUntil("zq")) << session.output();
    EXPECT_EQ(session.output().find("zqzq"), std::string::npos);  // the terminal does not echo too

    session.Signal(SIGHUP);
    const e2e::ExitStatus status = session.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    const termios after = session.ModesNow();
    EXPECT_EQ(after.c_lflag, session.ModesBefore().c_lflag);
    EXPECT_EQ(after.c_iflag, session.ModesBefore().c_iflag);
    EXPECT_EQ(after.c_oflag, session.ModesBefore().c_oflag);
}

}  // namespace
