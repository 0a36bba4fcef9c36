// A whole call from the caller's side of the line, as a BBS hands the line over: on an inherited
// socket, on a serial device (a pseudo-terminal pair stands in for it), through the DigiBoard
// and extended-BIOS interfaces, and the ways a call goes wrong: a DigiBoard window in the wrong
// place, a caller who hangs up while the persona types, and a caller who floods the line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/descriptor.h"
#include "support/shown_text.h"

namespace e2e {
namespace {

const std::string kCyan = "\x1b[0;1;36m";
const std::string kGreen = "\x1b[0;1;32m";
const std::string kWhite = "\x1b[0;1;37m";
const std::string kIntroduction = kCyan + "Hi,  This is Velora... *<{:-)";
// After the greeting and after an answer the caller's colour is set for the next line.
const std::string kGreetingEnd = "\r\n\r\n" + kWhite;
const std::string kAnswerEnd = "\r\n" + kWhite + "\r\n";
const std::string kBbsName = "The Test BBS";
const std::string kReturning = "Returning to " + kBbsName + ".";

// Configuration lines 5 to 8 and 11: the serial interface and the typing speed.
struct CallSetup {
    std::string interface = "STANDARD";
    std::string window = "D000";
    std::string ioPort = "320";
    std::string channel = "0";
    // Quick typing; a silent caller is nudged after about 5 seconds, far longer than the test
    // ever keeps the caller waiting, even on a loaded machine.
    std::string typingSpeed = "500";
    std::string port = "COM1:";   // DOOR.SYS line 1
};

// The example persona with a caller on COM1 in colour (line 20 of the example says GR).
void PrepareCall(const TempDir& dir, const CallSetup& setup) {
    dir.CopyExamples();
    dir.Write("velora.cfg", ".\r\n" + kBbsName + "\r\n0\r\n0\r\n" + setup.interface + "\r\n" + setup.window +
                                "\r\n" + setup.ioPort + "\r\n" + setup.channel + "\r\nline 9\r\nVelora\r\n" +
                                setup.typingSpeed + "\r\n");
    std::string dropFile = dir.Read("DOOR.SYS");
    dropFile.replace(0, dropFile.find('\r'), setup.port);
    dir.Write("DOOR.SYS", dropFile);
}

// Whether the caller saw the logged text as the persona types it: now and then a wrong
// lower-case letter stays on the screen before the right character.
bool TypedAs(const std::string& shown, const std::string& logged) {
    size_t next = 0;
    for (char c : shown) {
        if (next < logged.size() && c == logged[next]) {
            ++next;
        } else if (c < 'a' || c > 'z') {
            return false;
        }
    }
    return next == logged.size();
}

// What the persona typed, without the caller's keys that the door echoed in between (in the
// caller's colour) and without the colour sequences.
std::string PersonaText(const std::string& bytes) {
    std::string text, colour;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            const size_t end = bytes.find('m', i);
            if (end == std::string::npos) break;
            colour = bytes.substr(i, end + 1 - i);
            i = end;
        } else if (colour == kGreen) {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

// What the BBS's log gets of a lost carrier on COM1 in the directory: one line naming the
// port and the node directory (configuration line 1 is the door's own directory).
std::string LostCarrierLine(const TempDir& dir) {
    return "velora: Lost Carrier! (port COM1, node directory " + std::filesystem::canonical(dir.path()).string() +
           ")\n";
}

// The caller's end of the line: a socket or a pseudo-terminal's master side.
class Caller {
public:
    explicit Caller(int fd) : fd_(fd) {}

    // Reads until the bytes from `from` on hold one of the texts; false at the limit or the
    // line's end.
    bool ReadUntilAny(const std::vector<std::string>& texts, size_t from = 0, int seconds = kGenerousSeconds) {
        auto found = [&] {
            for (const std::string& text : texts) {
                if (received_.find(text, from) != std::string::npos) return true;
            }
            return false;
        };
        WaitUntil([&] {
            if (!found()) Take(100);
            return ended_ || found();
        }, seconds);
        return found();
    }
    bool ReadUntil(const std::string& text, size_t from = 0, int seconds = kGenerousSeconds) {
        return ReadUntilAny({text}, from, seconds);
    }
    // Reads until the door closes its end; false at the limit.
    bool ReadToEnd(int seconds = kGenerousSeconds) {
        return WaitUntil([&] {
            while (!ended_ && Take(100)) {
            }
            return ended_;
        }, seconds);
    }
    // Takes one piece of what has arrived, waiting at most timeoutMs for it; false when none came.
    bool Take(int timeoutMs = 0) {
        if (ended_) return false;
        const sim::ReadOutcome outcome = sim::ReadAvailable(fd_, received_, timeoutMs);
        ended_ = outcome == sim::ReadOutcome::Ended;
        return outcome == sim::ReadOutcome::Bytes;
    }
    void Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return;
            } else {
                // The line is full: take the door's answers meanwhile, so that neither side waits
                // for the other.
                Take(100);
            }
        }
    }
    const std::string& received() const { return received_; }

private:
    int fd_;
    std::string received_;
    bool ended_ = false;
};

// The door on an inherited socket (--line fd:5) with no local screen.
struct SocketCall {
    SocketCall(const TempDir& dir, std::vector<std::string> leading = {}) : onSocket(dir, leading) {}
    DoorOnSocket onSocket;
    SocketPair& pair = onSocket.pair;
    Process* const door = &onSocket.door;
    Caller caller{pair.caller};
};

// The caller's side of a call that goes the usual way: the introduction in cyan and a greeting in
// green, one line answered in green, then "bye" and the farewell. What the caller saw of the
// greeting and the answer must be what the log holds.
void TalkThenSayBye(Caller& caller, Process& door, const TempDir& dir) {
    ASSERT_TRUE(caller.ReadUntil(kGreetingEnd)) << caller.received();
    const std::string& in = caller.received();
    const size_t intro = in.find(kIntroduction);
    ASSERT_NE(intro, std::string::npos) << in;
    const size_t greetingStart = in.find(kGreen, intro);
    ASSERT_NE(greetingStart, std::string::npos) << in;
    const size_t greetingEnd = in.find(kGreetingEnd, greetingStart);
    const std::string greeting =
        sim::ShownOnOneLine(in.substr(greetingStart + kGreen.size(), greetingEnd - greetingStart - kGreen.size()));

    // The second Enter ends the hold at once.
    caller.Send("i am sad.\r\r");
    const std::string answerStart = "i am sad.\r\n" + kGreen + "\r\n";
    ASSERT_TRUE(caller.ReadUntil(answerStart, greetingEnd)) << in;
    const size_t answerFrom = in.find(answerStart, greetingEnd) + answerStart.size();
    ASSERT_TRUE(caller.ReadUntil(kAnswerEnd, answerFrom)) << in;
    const size_t answerTo = in.find(kAnswerEnd, answerFrom);
    const std::string answer = sim::ShownOnOneLine(in.substr(answerFrom, answerTo - answerFrom));
    EXPECT_NE(answer, "");
    EXPECT_EQ(answer.find('\x1b'), std::string::npos) << "the answer is typed in one colour: " << answer;

    caller.Send("bye\r\r");
    ASSERT_TRUE(caller.ReadUntil(kReturning, answerTo)) << in;
    const size_t closing = in.find(kCyan + "Sysop has exited chat.\r\n", answerTo);
    ASSERT_NE(closing, std::string::npos) << in;
    EXPECT_LT(in.find("bye\r\n" + kGreen, answerTo), closing) << in;
    EXPECT_LT(closing, in.find(kReturning, answerTo)) << in;

    const ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, 0);

    const std::vector<std::string> log = e2e::LogLines(dir.Read("velora.log"));
    ASSERT_GE(log.size(), 11u) << dir.Read("velora.log");
    EXPECT_EQ(log[0], "");
    EXPECT_EQ(log[1], "");
    EXPECT_NE(log[2].find(" JOHN SMITH"), std::string::npos) << log[2];
    EXPECT_EQ(log[3], "Hi, This is Velora... *<{:-)");
    EXPECT_EQ(log[4], greeting);   // the greeting is typed without typos
    EXPECT_EQ(log[5], "i am sad.\r");
    EXPECT_TRUE(TypedAs(answer, log[6])) << "shown: " << answer << "\nlogged: " << log[6];
    EXPECT_EQ(log[7], "bye\r");
    EXPECT_EQ(log[8], "Bye");
    EXPECT_EQ(log[10], "Sysop has exited chat.");
}

TEST(CallerLine, CallOnAnInheritedSocketIsGreetedAnsweredAndSaysBye) {
    TempDir dir;
    PrepareCall(dir, CallSetup{});
    SocketCall call(dir);
    ASSERT_TRUE(call.door->Started());
    ASSERT_NO_FATAL_FAILURE(TalkThenSayBye(call.caller, *call.door, dir));
    EXPECT_EQ(call.door->err(), "");
}

// The caller on a serial device: the pseudo-terminal pair begins in its normal mode (echo, line
// editing, CR to LF), so the call only works if the door makes the line raw itself.
// BBS packages write COM0: for callers not on a serial port: with --line naming the caller's
// line that is a call on the line, as COM1: would be.
TEST(CallerLine, ComZeroWithTheLineNamedIsACallOnThatLine) {
    TempDir dir;
    CallSetup setup;
    setup.port = "COM0:";
    PrepareCall(dir, setup);
    SocketCall call(dir);
    ASSERT_TRUE(call.door->Started());
    ASSERT_NO_FATAL_FAILURE(TalkThenSayBye(call.caller, *call.door, dir));
    EXPECT_EQ(call.door->err(), "");
}

// A bridge the BBS listens on: the door connects at start, and the call runs on that
// connection; with --telnet the door speaks telnet there (its offers come first).
TEST(CallerLine, ConnectLineReachesTheBridgeWithAndWithoutTelnet) {
    for (const bool telnet : {false, true}) {
        SCOPED_TRACE(telnet ? "--telnet" : "raw");
        TempDir dir;
        PrepareCall(dir, CallSetup{});
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

        SpawnOptions options;
        options.arguments = {"--line", "connect:127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "--console",
                             "none", "velora.cfg"};
        if (telnet) options.arguments.insert(options.arguments.begin(), "--telnet");
        options.directory = dir.path();
        Process door(options);
        ASSERT_TRUE(door.Started());
        pollfd waiting{listener, POLLIN, 0};
        ASSERT_EQ(poll(&waiting, 1, kGenerousSeconds * 1000), 1) << door.err();
        const int bridge = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        ASSERT_GE(bridge, 0);
        Caller caller(bridge);
        ASSERT_NO_FATAL_FAILURE(TalkThenSayBye(caller, door, dir));
        EXPECT_EQ(caller.received()[0] == '\xff', telnet) << "telnet offers first exactly with --telnet";
        EXPECT_EQ(door.err(), "");
        close(bridge);
    }
}

TEST(CallerLine, RefusedConnectionIsOneLineAndExitTwo) {
    TempDir dir;
    PrepareCall(dir, CallSetup{});
    const std::string where = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    RunResult result = RunBinary({"--line", "connect:" + where, "--console", "none", "velora.cfg"}, dir.path());
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 2);
    EXPECT_EQ(result.err, "velora: cannot connect to " + where + ": Connection refused\n");
    EXPECT_FALSE(dir.Exists("velora.log"));
}

// A bridge the BBS listens on at a Unix socket in the call's directory.
struct UnixBridge {
    explicit UnixBridge(const TempDir& dir) : path(dir.PathOf("bridge.sock")) {
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listening = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 1) == 0;
    }
    ~UnixBridge() {
        if (listener >= 0) close(listener);
    }
    // The door's connection, or -1 when none came within the limit.
    int Accept() {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, kGenerousSeconds * 1000) != 1) return -1;
        return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    std::string path;
    int listener = -1;
    bool listening = false;
};

// The door started on --line connect:PATH (with --telnet when asked) and no local screen.
SpawnOptions ConnectToUnixBridge(const TempDir& dir, const std::string& path, bool telnet = false) {
    SpawnOptions options;
    options.arguments = {"--line", "connect:" + path, "--console", "none", "velora.cfg"};
    if (telnet) options.arguments.insert(options.arguments.begin(), "-t");
    options.directory = dir.path();
    return options;
}

// The same bridge on a Unix socket: greeting, a turn and bye, telnet only with -t.
TEST(CallerLine, ConnectLineReachesABridgeOnAUnixSocket) {
    for (const bool telnet : {false, true}) {
        SCOPED_TRACE(telnet ? "-t" : "raw");
        TempDir dir;
        PrepareCall(dir, CallSetup{});
        UnixBridge bridge(dir);
        ASSERT_TRUE(bridge.listening) << bridge.path;
        Process door(ConnectToUnixBridge(dir, bridge.path, telnet));
        ASSERT_TRUE(door.Started());
        const int connection = bridge.Accept();
        ASSERT_GE(connection, 0) << door.err();
        Caller caller(connection);
        ASSERT_NO_FATAL_FAILURE(TalkThenSayBye(caller, door, dir));
        EXPECT_EQ(caller.received()[0] == '\xff', telnet) << "telnet offers first exactly with -t";
        EXPECT_EQ(door.err(), "");
        close(connection);
    }
}

// The bridge drops the call while the door waits for the caller's line: the door sees the
// carrier gone then, not at the end of the caller's silence.
TEST(CallerLine, HangUpOnAUnixSocketBridgeIsALostCarrier) {
    TempDir dir;
    PrepareCall(dir, CallSetup{});
    UnixBridge bridge(dir);
    ASSERT_TRUE(bridge.listening) << bridge.path;
    Process door(ConnectToUnixBridge(dir, bridge.path));
    ASSERT_TRUE(door.Started());
    const int connection = bridge.Accept();
    ASSERT_GE(connection, 0) << door.err();
    Caller caller(connection);
    ASSERT_TRUE(caller.ReadUntil(kGreetingEnd)) << caller.received();
    close(connection);
    const ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(door.err(), LostCarrierLine(dir));
    const std::string log = dir.Read("velora.log");
    EXPECT_EQ(log.find("You must be dead"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sysop has exited chat."), std::string::npos) << log;
}

// A socket nobody listens on (a bridge that has gone) and a path with nothing there: one line
// naming the path and the reason, exit 2, no call.
TEST(CallerLine, UnixSocketNobodyListensOnIsOneLineAndExitTwo) {
    TempDir dir;
    PrepareCall(dir, CallSetup{});
    const std::string dead = dir.PathOf("dead.sock");
    ASSERT_TRUE(LeaveDeadSocket(dead, SOCK_STREAM));
    const struct {
        std::string path;
        const char* reason;
    } rows[] = {{dead, "Connection refused"}, {dir.PathOf("nothing.sock"), "No such file or directory"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        RunResult result = RunBinary({"--line", "connect:" + row.path, "--console", "none", "velora.cfg"}, dir.path());
        EXPECT_TRUE(result.status.exited);
        EXPECT_EQ(result.status.code, 2);
        EXPECT_EQ(result.err, "velora: cannot connect to " + row.path + ": " + row.reason + "\n");
        EXPECT_FALSE(dir.Exists("velora.log"));
    }
}

// A serial device for the door to open by name: a pseudo-terminal whose slave the test keeps
// open, at a rate of its own, so that the settings the door found can be compared afterwards.
struct SerialDevice {
    SerialDevice() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = ttyname(slave);
        termios modes{};
        tcgetattr(slave, &modes);
        cfsetspeed(&modes, B1200);
        tcsetattr(slave, TCSANOW, &modes);
        tcgetattr(slave, &before);
    }
    ~SerialDevice() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    termios Now() const {
        termios modes{};
        tcgetattr(slave, &modes);
        return modes;
    }
    // The settings found, except that closing the device no longer drops DTR.
    void ExpectSettingsBack() const {
        const termios after = Now();
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag & ~tcflag_t(HUPCL));
        EXPECT_EQ(cfgetospeed(&after), B1200);
    }
    int master = -1, slave = -1;
    std::string path;
    termios before{};
};

Process DoorOnSerialDevice(const TempDir& dir, const SerialDevice& device) {
    SpawnOptions options;
    options.arguments = {"--line", "tty:" + device.path, "--console", "none", "velora.cfg"};
    options.directory = dir.path();
    return Process(options);
}

TEST(CallerLine, CallOnASerialDeviceThatTheDoorMakesRawAndGivesBack) {
    TempDir dir;
    PrepareCall(dir, CallSetup{});
    SerialDevice device;
    ASSERT_FALSE(device.path.empty());
    ASSERT_NE(device.before.c_lflag & ECHO, 0u);

    Process door = DoorOnSerialDevice(dir, device);
    ASSERT_TRUE(door.Started());
    Caller caller(device.master);
    ASSERT_TRUE(caller.ReadUntil(kIntroduction)) << caller.received() << door.err();
    const termios running = device.Now();
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(running.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(running.c_oflag & OPOST, 0u);
    EXPECT_NE(cfgetospeed(&running), B1200);   // the rate the driver programmed

    ASSERT_NO_FATAL_FAILURE(TalkThenSayBye(caller, door, dir));
    // What the caller typed came back once, as the door's echo: the terminal's own echo is off.
    const std::string& in = caller.received();
    const size_t echo = in.find("i am sad.");
    EXPECT_EQ(in.find("i am sad.", echo + 1), std::string::npos) << in;
    device.ExpectSettingsBack();
}

// The BBS's end of the door and a signal that kills it give the device its settings back too.
TEST(CallerLine, SerialDeviceGetsItsSettingsBackWhenASignalEndsTheDoor) {
    for (int signalNumber : {SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempDir dir;
        PrepareCall(dir, CallSetup{});
        SerialDevice device;
        ASSERT_FALSE(device.path.empty());
        Process door = DoorOnSerialDevice(dir, device);
        ASSERT_TRUE(door.Started());
        Caller caller(device.master);
        ASSERT_TRUE(caller.ReadUntil(kIntroduction)) << caller.received() << door.err();
        door.Signal(signalNumber);
        const ExitStatus status = door.Wait();
        EXPECT_FALSE(status.timedOut);
        device.ExpectSettingsBack();
    }
}

// The other two interfaces find the caller where the configuration says, and the DigiBoard also
// where --digiboard moves its adapter.
TEST(CallerLine, DigiBoardAndExtendedBiosCallsAreGreetedAndEndWithBye) {
    struct Row {
        const char* what;
        CallSetup setup;
        std::vector<std::string> options;
    };
    const std::vector<Row> rows = {
        {"DigiBoard channel 3", {"DIGIBOARD", "D000", "320", "3"}, {}},
        {"DigiBoard moved to C800:300", {"DIGIBOARD", "C800", "300", "5"}, {"--digiboard", "C800:300"}},
        {"extended BIOS port 2", {"INT14/EBIOS", "D000", "320", "2"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        PrepareCall(dir, row.setup);
        SocketCall call(dir, row.options);
        ASSERT_TRUE(call.door->Started());
        ASSERT_TRUE(call.caller.ReadUntil(kGreetingEnd)) << call.caller.received() << call.door->err();
        EXPECT_NE(call.caller.received().find(kIntroduction), std::string::npos) << call.caller.received();
        const size_t greeted = call.caller.received().size();
        call.caller.Send("bye\r\r");
        ASSERT_TRUE(call.caller.ReadUntil(kReturning, greeted)) << call.caller.received();
        EXPECT_NE(call.caller.received().find("bye\r\n", greeted), std::string::npos);
        const ExitStatus status = call.door->Wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0);
        EXPECT_NE(dir.Read("velora.log").find("\r\nbye\r\r\nBye\r\n"), std::string::npos) << dir.Read("velora.log");
    }
}

// The configuration puts the DigiBoard window at D000 while the adapter sits at C000. Opening
// tests nothing, so it succeeds; the window then reads as an empty bus: every byte to the caller
// is dropped after the bank switch fails, nothing ever arrives, and the carrier reads as present.
// The persona talks to nobody until it gives up on the silent caller and the door ends on its
// own. Each dropped byte first waits out the bank switch, so this call takes a while.
TEST(CallerLine, DigiBoardWindowInTheWrongPlaceTalksToNobodyAndEndsByItself) {
    TempDir dir;
    CallSetup setup{"DIGIBOARD", "D000", "320", "3"};
    setup.typingSpeed = "1";   // every empty poll is a silent period: the persona gives up soon
    PrepareCall(dir, setup);
    SocketCall call(dir, {"--digiboard", "C000:320"});
    ASSERT_TRUE(call.door->Started());
    call.caller.Send("bye\r\r");   // never read
    ASSERT_TRUE(call.caller.ReadToEnd(6 * kGenerousSeconds));
    EXPECT_EQ(call.caller.received(), "");
    const ExitStatus status = call.door->Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(call.door->err(), "");   // no failed open, no lost carrier
    const std::string log = dir.Read("velora.log");
    EXPECT_EQ(log.find("\r\nbye"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nYou must be dead....\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nSysop has exited chat.\r\n"), std::string::npos) << log;
}

// The caller says a line and waits until the persona has typed a character or two of its
// answer; gives where the answer's characters begin in what the caller received (npos when the
// answer never began).
size_t CallerSeesAnAnswerBegin(SocketCall& call) {
    call.caller.Send("i am sad.\r\r");
    const std::string answerStart = "i am sad.\r\n" + kGreen + "\r\n";
    if (!call.caller.ReadUntil(answerStart)) return std::string::npos;
    const size_t from = call.caller.received().find(answerStart) + answerStart.size();
    const bool typing = WaitUntil([&] {
        call.caller.Take(100);
        return call.caller.received().size() >= from + 2;
    });
    return typing ? from : std::string::npos;
}

// A call at the example's pace (an answer takes seconds to type), caught when the caller has
// seen a character or two of the persona's answer; from_ is where the answer's characters begin
// in what the caller received.
class AnswerBeingTyped : public ::testing::Test {
protected:
    void SetUp() override {
        CallSetup setup;
        setup.typingSpeed = "2500";
        PrepareCall(dir_, setup);
        call_ = std::make_unique<SocketCall>(dir_);
        ASSERT_TRUE(call_->door->Started());
        ASSERT_TRUE(call_->caller.ReadUntil(kGreetingEnd)) << call_->caller.received();
        from_ = CallerSeesAnAnswerBegin(*call_);
        ASSERT_NE(from_, std::string::npos) << call_->caller.received();
    }

    TempDir dir_;
    std::unique_ptr<SocketCall> call_;
    size_t from_ = std::string::npos;
};

// The caller hangs up while the persona types an answer: the next byte to the line finds the
// carrier gone. The log keeps whole lines (the answer was logged before it was typed) and stops.
TEST_F(AnswerBeingTyped, HangUpIsALostCarrier) {
    SocketCall& call = *call_;
    EXPECT_EQ(call.caller.received().find(kAnswerEnd, from_), std::string::npos) << "answer already done";
    call.pair.CloseCallerEnd();

    const ExitStatus status = call.door->Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(call.door->err(), LostCarrierLine(dir_));   // one line for the BBS's log, nothing else

    const std::string log = dir_.Read("velora.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << log;
    const std::vector<std::string> lines = e2e::LogLines(log);
    ASSERT_EQ(lines.size(), 7u) << log;   // two empty lines, header, introduction, greeting, line, answer
    EXPECT_EQ(lines[5], "i am sad.\r");
    EXPECT_GT(lines[6].size(), 2u) << log;
    EXPECT_EQ(log.find("Sysop has exited chat."), std::string::npos) << log;
}

// 100 kB of every byte value, then a hang-up: the door screens what it takes (weird-character
// remarks), leaves the rest waiting in the line, and ends with the lost carrier.
TEST(CallerLine, FloodOfBinaryBytesThenHangUpEndsCleanly) {
    TempDir dir;
    PrepareCall(dir, CallSetup{});
    SocketCall call(dir);
    ASSERT_TRUE(call.door->Started());
    ASSERT_TRUE(call.caller.ReadUntil(kGreetingEnd)) << call.caller.received();
    const size_t greeted = call.caller.received().size();

    std::string flood(100 * 1024, '\0');
    uint32_t state = 12345;
    for (char& byte : flood) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    // Room for the whole flood in the line at once where the system allows it; where it does not,
    // Send takes the door's answers while it waits for room.
    const int room = 1 << 20;
    setsockopt(call.pair.caller, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    fcntl(call.pair.caller, F_SETFL, fcntl(call.pair.caller, F_GETFL) | O_NONBLOCK);
    call.caller.Send(flood);
    // The door is at work on the flood, remarking on the weird characters, before the caller
    // hangs up.
    ASSERT_TRUE(WaitUntil([&] {
        call.caller.Take(100);
        const std::string persona = PersonaText(call.caller.received().substr(greeted));
        for (const char* remark : {"weird characters", "playing around!", "a test or what?"}) {
            if (persona.find(remark) != std::string::npos) return true;
        }
        return false;
    })) << PersonaText(call.caller.received().substr(greeted));
    call.pair.CloseCallerEnd();

    const ExitStatus status = call.door->Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_TRUE(status.exited) << "signal " << status.signal;
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(call.door->err(), LostCarrierLine(dir));   // one line for the BBS's log, nothing else
    const std::string log = dir.Read("velora.log");
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << log;
}

// Today's terminal programs send DEL (127) for Backspace: the line it edits is logged as the
// one a backspace edits.
TEST(CallerLine, DelEditedLineIsLoggedAsTheBackspaceEditedOne) {
    TempDir dir;
    PrepareCall(dir, CallSetup{});
    SocketCall call(dir);
    ASSERT_TRUE(call.door->Started());
    ASSERT_TRUE(call.caller.ReadUntil(kGreetingEnd)) << call.caller.received();
    call.caller.Send("i am sab\x7f\x7f\x7fsad.\r\r");
    ASSERT_TRUE(call.caller.ReadUntil(kAnswerEnd)) << call.caller.received();
    call.caller.Send("bye\r\r");
    ASSERT_TRUE(call.caller.ReadUntil(kReturning)) << call.caller.received();
    EXPECT_EQ(call.door->Wait().code, 0);
    const std::vector<std::string> log = e2e::LogLines(dir.Read("velora.log"));
    ASSERT_GE(log.size(), 8u) << dir.Read("velora.log");
    EXPECT_EQ(log[5], "i am sad.\r");
    EXPECT_EQ(log[7], "bye\r");
}

// The bytes as a screen shows them, colour sequences left out.
std::string WithoutColours(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            const size_t end = bytes.find('m', i);
            if (end == std::string::npos) break;
            i = end;
        } else {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

// Control keys typed while the persona types an answer (Enter above all) are not written
// between its characters: the caller's screen shows the answer's bytes in order, as logged.
TEST_F(AnswerBeingTyped, EnterTypedMeanwhileLeavesTheAnswerWholeOnTheCallersScreen) {
    SocketCall& call = *call_;
    call.caller.Send("\r");
    call.caller.Send("\r\n\b\x1b\x7f");
    ASSERT_TRUE(call.caller.ReadUntil(kAnswerEnd, from_)) << call.caller.received();
    const size_t to = call.caller.received().find(kAnswerEnd, from_);
    const std::string shown = sim::ShownOnOneLine(WithoutColours(call.caller.received().substr(from_, to - from_)));

    call.caller.Send("bye\r\r");
    ASSERT_TRUE(call.caller.ReadUntil(kReturning, to)) << call.caller.received();
    EXPECT_EQ(call.door->Wait().code, 0);
    const std::vector<std::string> log = e2e::LogLines(dir_.Read("velora.log"));
    ASSERT_GE(log.size(), 7u) << dir_.Read("velora.log");
    EXPECT_TRUE(TypedAs(shown, log[6])) << "shown: " << shown << "\nlogged: " << log[6];
    // The keys were not part of the caller's next line.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[7], "bye\r");
}

// A caller pastes 64 kB at once on a line at 57600 bit/s: every byte comes back, in order.
TEST(CallerLine, PasteOfSixtyFourKilobytesIsEchoedWhole) {
    TempDir dir;
    CallSetup setup;
    setup.typingSpeed = "0";   // no nudge interrupts the paste
    PrepareCall(dir, setup);
    std::string dropFile = dir.Read("DOOR.SYS");
    const size_t rate = dropFile.find("\r\n") + 2;
    dropFile.replace(rate, dropFile.find("\r\n", rate) - rate, "57600");
    dir.Write("DOOR.SYS", dropFile);
    std::string paste;
    for (int i = 0; paste.size() < 65536; ++i) paste += "word" + std::to_string(i) + " ";
    auto withoutBlanks = [](const std::string& text) {
        std::string kept;
        for (char c : text) {
            if (c != ' ' && c != '\r' && c != '\n') kept.push_back(c);
        }
        return kept;
    };

    SocketCall call(dir);
    ASSERT_TRUE(call.door->Started());
    ASSERT_TRUE(call.caller.ReadUntil(kGreetingEnd)) << call.caller.received();
    const size_t from = call.caller.received().find(kGreetingEnd) + kGreetingEnd.size();
    // Send takes the door's echo while it waits for room in the line.
    fcntl(call.pair.caller, F_SETFL, fcntl(call.pair.caller, F_GETFL) | O_NONBLOCK);
    call.caller.Send(paste);
    const std::string last = paste.substr(paste.rfind(' ', paste.size() - 2) + 1);
    ASSERT_TRUE(call.caller.ReadUntil(last.substr(0, last.size() - 1), from))
        << call.caller.received().size() - from << " bytes echoed";
    const std::string echoed = call.caller.received().substr(from);
    EXPECT_TRUE(withoutBlanks(echoed) == withoutBlanks(paste)) << withoutBlanks(echoed).size() << " of "
                                                               << withoutBlanks(paste).size();
    call.pair.CloseCallerEnd();
    EXPECT_EQ(call.door->Wait().code, 0);
}

}  // namespace
}  // namespace e2e
