// What lies at or beside the operator socket's path can neither freeze the door nor turn the
// caller away, and `velora who` and `velora attach` neither hang on it nor talk to it first: a
// listener that never accepts, one that never greets, thirty silent sockets, another user's
// stale socket. The caller is served and the sysop told why in one line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/operator/operator_status.h"
#include "host/operator/operator_wire.h"

namespace e2e {
namespace {

const std::string kGreetingEnd = "\r\n\r\n\x1b[0;1;37m";
const std::string kWithoutSocket = "the call goes on without an operator socket";

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// A listening socket at path with the given queue, or -1.
int ListenAt(const std::string& path, int backlog) {
    const sockaddr_un address = AddressOf(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A listener that never accepts, its queue filled with connections nobody takes.
struct FullListener {
    explicit FullListener(const std::string& path) : listen(ListenAt(path, 0)) {
        const sockaddr_un address = AddressOf(path);
        while (listen >= 0 && fillers.size() < 8) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                close(fd);
                break;   // the queue is full
            }
            fillers.push_back(fd);
        }
    }
    ~FullListener() {
        for (const int fd : fillers) close(fd);
        if (listen >= 0) close(listen);
    }
    int listen;
    std::vector<int> fillers;
};

// A listener that accepts every connection and writes down what it hears, saying nothing.
class RecordingListener {
public:
    explicit RecordingListener(const std::string& path)
        : listen_(ListenAt(path, 16)), thread_([this] { Serve(); }) {}
    ~RecordingListener() {
        stop_ = true;
        thread_.join();
        for (const int fd : clients_) close(fd);
        close(listen_);
    }
    bool Listening() const { return listen_ >= 0; }
    size_t Connections() const { return connections_; }
    size_t BytesHeard() const { return heard_; }

private:
    void Serve() {
        while (!stop_ && listen_ >= 0) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const int fd : clients_) fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    clients_.push_back(fd);
                    ++connections_;
                }
            }
            for (size_t k = 1; k < fds.size(); ++k) {
                char buffer[256];
                if (fds[k].revents == 0) continue;
                const ssize_t n = recv(fds[k].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) heard_ += size_t(n);
            }
        }
    }

    int listen_;
    std::vector<int> clients_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> connections_{0};
    std::atomic<size_t> heard_{0};
    std::thread thread_;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The door with its caller on a socket pair and --operator at path: the caller is greeted,
// the report says why there is no socket in one line (standard error and the report file),
// and SIGTERM ends the door.
void ExpectServedWithoutTheSocket(const TempDir& dir, const std::string& path, const std::string& why) {
    DoorOnSocket call(dir, {"--operator", path});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received << call.door.err();
    ASSERT_TRUE(call.door.WaitForStderr(kWithoutSocket)) << call.door.err();
    call.door.Signal(SIGTERM);
    const ExitStatus status = call.door.Wait();
    EXPECT_TRUE(status.exited && status.code == 0) << call.door.err();
    EXPECT_EQ(Count(call.door.err(), "\n"), 1u) << call.door.err();
    EXPECT_NE(call.door.err().find(why), std::string::npos) << call.door.err();
    const std::string report = dir.Read("velora-report.log");
    EXPECT_EQ(Count(report, kWithoutSocket), 1u) << report;
    EXPECT_NE(report.find(why), std::string::npos) << report;
}

TEST(OperatorSocketLimits, AListenerThatNeverAcceptsFreezesNobody) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    const std::string path = dir.PathOf("op.sock");
    FullListener full(path);
    ASSERT_GE(full.listen, 0);
    ASSERT_FALSE(full.fillers.empty());
    ASSERT_NO_FATAL_FAILURE(ExpectServedWithoutTheSocket(dir, path, "takes no connection"));

    const RunResult who = RunBinary({"who", dir.path()}, dir.path());
    EXPECT_EQ(who.status.code, 0) << who.err;
    EXPECT_NE(who.out.find("no answer"), std::string::npos) << who.out;
    EXPECT_NE(who.out.find("op.sock"), std::string::npos) << who.out;

    const RunResult attach = RunBinary({"attach", path}, dir.path());
    EXPECT_TRUE(attach.status.exited && attach.status.code == 2) << attach.err;
    EXPECT_EQ(attach.err, "velora: cannot attach to " + path + ": what listens there takes no connection\n");
}

TEST(OperatorSocketLimits, AListenerThatIsNotADoorHearsNothingFromAnyone) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    const std::string path = dir.PathOf("localspy1.sock");
    RecordingListener spy(path);
    ASSERT_TRUE(spy.Listening());
    ASSERT_NO_FATAL_FAILURE(ExpectServedWithoutTheSocket(dir, path, "a program that is not a door listens on"));

    const RunResult who = RunBinary({"who", dir.path()}, dir.path());
    EXPECT_EQ(who.status.code, 0) << who.err;
    EXPECT_NE(who.out.find("no answer"), std::string::npos) << who.out;
    const RunResult attach = RunBinary({"attach", path}, dir.path());
    EXPECT_TRUE(attach.status.exited && attach.status.code == 2) << attach.err;
    EXPECT_EQ(attach.err, "velora: the door did not answer\n");

    EXPECT_TRUE(WaitUntil([&] { return spy.Connections() >= 3; })) << spy.Connections();
    EXPECT_EQ(spy.BytesHeard(), 0u) << "the door, who or attach wrote to a socket that never greeted";
}

// Thirty sockets that accept and never say a word, beside a running door: who answers at
// once for all of them (in turn, at two seconds each, it would outlast its limit here).
TEST(OperatorSocketLimits, WhoAsksThirtySilentSocketsAtOnce) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    std::vector<int> silent;
    for (int i = 0; i < 30; ++i) {
        const int fd = ListenAt(dir.PathOf("silent" + std::to_string(i) + ".sock"), 4);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
    }
    DoorOnSocket call(dir, {"--operator", "door.sock"});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received << call.door.err();

    const RunResult who = RunBinary({"who", dir.path()}, dir.path(), 30);
    EXPECT_TRUE(who.status.exited && who.status.code == 0) << who.err;
    EXPECT_EQ(Count(who.out, "no answer"), 30u) << who.out;
    EXPECT_NE(who.out.find("JOHN SMITH"), std::string::npos) << who.out;
    EXPECT_NE(who.out.find("door.sock"), std::string::npos) << who.out;
    for (const int fd : silent) close(fd);
    call.pair.CloseCallerEnd();
    call.door.Wait();
}

// An attach, by the wire, as velora attach makes it: the door's greeting read, Hello sent,
// the first screen read; false on a refusal or anything else.
bool AttachAndDetach(const std::string& path) {
    const sockaddr_un address = AddressOf(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    host::wire::Reader reader;
    bool greeted = false, screen = false, refused = false;
    bool helloSent = false;
    char buffer[8192];
    while (!screen && !refused) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, kGenerousSeconds * 1000) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reader.Feed(reinterpret_cast<const uint8_t*>(buffer), size_t(n));
        host::wire::Message message;
        while (reader.Next(message) == host::wire::Reader::Result::Message) {
            if (host::wire::IsGreeting(message)) greeted = true;
            if (message.type == host::wire::Type::Refused) refused = true;
            if (message.type == host::wire::Type::Screen) screen = true;
            if (greeted && message.type == host::wire::Type::Hello && !helloSent) {
                const std::string hello = host::wire::EncodeHello();
                helloSent = send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == ssize_t(hello.size());
            }
        }
    }
    // The detach: no more from here, and the door lets go.
    shutdown(fd, SHUT_WR);
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
    return screen && !refused;
}

TEST(OperatorSocketLimits, WhoNeverKeepsAnOperatorOut) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    DoorOnSocket call(dir, {"--operator", "velora.sock"});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received << call.door.err();
    const std::string path = dir.PathOf("velora.sock");
    std::atomic<bool> attaching{true};
    std::atomic<int> refusedAttaches{0}, attaches{0};
    std::thread operatorThread([&] {
        while (attaching) {
            if (AttachAndDetach(path)) ++attaches;
            else ++refusedAttaches;
        }
    });
    int unanswered = 0;
    for (int i = 0; i < 15; ++i) {
        const RunResult who = RunBinary({"who", dir.path()}, dir.path());
        if (who.out.find("JOHN SMITH") == std::string::npos) ++unanswered;
    }
    attaching = false;
    operatorThread.join();
    EXPECT_EQ(refusedAttaches, 0) << attaches << " attaches were taken";
    EXPECT_GT(attaches, 0);
    EXPECT_EQ(unanswered, 0);
    call.pair.CloseCallerEnd();
    EXPECT_EQ(call.door.Wait().code, 0);
}

// Root leaves a stale socket in a sticky directory; a door run by another user can neither
// ask it nor remove it, and serves the call all the same.
TEST(OperatorSocketLimits, AnotherUsersStaleSocketCostsTheCallNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
    for (const mode_t socketMode : {mode_t(0755), mode_t(0777)}) {
        TempDir dir;
        dir.CopyExamplesForACaller("0");
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        const std::string open = dir.PathOf("open");
        ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
        ASSERT_EQ(chmod(open.c_str(), 01777), 0);
        ASSERT_TRUE(LeaveDeadSocket(open + "/velora.sock", SOCK_STREAM));
        ASSERT_EQ(chmod((open + "/velora.sock").c_str(), socketMode), 0);

        SocketPair pair;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The caller's line as descriptor 5 (kept across exec even when it is 5 already).
            const bool line = pair.door == 5 ? fcntl(5, F_SETFD, 0) == 0 : dup2(pair.door, 5) == 5;
            const int err = ::open(dir.PathOf("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (!line || err < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(dir.path().c_str()) != 0 ||
                setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(120);
            }
            const std::string binary = BinaryPath();
            execl(binary.c_str(), "velora", "--line", "fd:5", "--console", "none", "--operator", "open/velora.sock",
                  "velora.cfg", static_cast<char*>(nullptr));
            _exit(121);
        }
        pair.CloseDoorEnd();
        if (!pair.ReadUntil(kGreetingEnd)) {
            int early = 0;
            kill(pid, SIGKILL);
            waitpid(pid, &early, 0);
            // A build under a directory only root may enter (/root) cannot be run as nobody.
            if (WIFEXITED(early) && WEXITSTATUS(early) == 121) GTEST_SKIP() << "nobody cannot run " << BinaryPath();
            ADD_FAILURE() << "no greeting: " << pair.received << dir.Read("stderr.txt") << " exit " << early;
            continue;
        }
        EXPECT_TRUE(WaitUntil([&] { return dir.Read("stderr.txt").find(kWithoutSocket) != std::string::npos; }))
            << dir.Read("stderr.txt");
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string err = dir.Read("stderr.txt");
        EXPECT_EQ(Count(err, "\n"), 1u) << err;
        EXPECT_NE(err.find(socketMode == 0777 ? "cannot remove the stale socket" : "cannot tell whether"),
                  std::string::npos)
            << err;
        struct stat info {};
        EXPECT_EQ(lstat((open + "/velora.sock").c_str(), &info), 0) << "another user's socket was removed";
        const std::string left = CommandOutput("ls -A " + ShellQuote(open) + " | grep '^[.]velora-' || true");
        EXPECT_EQ(left, "") << left;
    }
}

// A listener of another user in a sticky directory root owns greets as a door: who lists it
// as untrusted, asks it nothing and shows nothing it says.
TEST(OperatorSocketLimits, WhoShowsAnUntrustedListenerWithoutItsWords) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
    TempDir dir;
    const std::string open = dir.PathOf("open");
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = ListenAt(open + "/velora.sock", 4);
        if (fd < 0) _exit(4);
        (void)!write(ready[1], "r", 1);
        size_t heard = 0;
        pollfd knock{fd, POLLIN, 0};
        if (poll(&knock, 1, kGenerousSeconds * 1000) > 0) {
            const int client = accept(fd, nullptr, nullptr);
            const std::string words = host::wire::EncodeGreeting() + host::wire::EncodeHello() +
                                      host::wire::Encode(host::wire::Type::Status, "\x01\x00\x05FORGED");
            send(client, words.data(), words.size(), MSG_NOSIGNAL);
            char buffer[64];
            pollfd readable{client, POLLIN, 0};
            while (poll(&readable, 1, 1000) > 0) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                heard += size_t(n);
            }
        }
        _exit(heard == 0 ? 0 : 1);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const RunResult who = RunBinary({"who", dir.path()}, dir.path());
    EXPECT_EQ(who.status.code, 0) << who.err;
    EXPECT_NE(who.out.find("untrusted: served by uid 65534"), std::string::npos) << who.out;
    EXPECT_NE(who.out.find("open/velora.sock"), std::string::npos) << who.out;
    EXPECT_EQ(who.out.find("FORGED"), std::string::npos) << who.out;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the listener heard who (" << status << ")";
}

}  // namespace
}  // namespace e2e
