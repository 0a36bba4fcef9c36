// `velora attach` against servers that are not the door: a small server of the test's own at
// the socket's path says what it likes. Nothing it says reaches the terminal raw, it gets no
// shell the operator did not ask for, and a server of another user gets no keys at all.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kSocket = "op.sock";
// A window title, a screen clear, the alternate screen and a forged line of velora's own.
const std::string kHostile = "\x1b]0;pwned\x07\x1b[2J\x1b[?1049hbusy\nvelora: forged";
const std::string kHostileShown = "^[]0;pwned^G^[[2J^[[?1049hbusy^Jvelora: forged";

std::string Message(uint8_t type, const std::string& payload) {
    return std::string(1, char(type)) + char(payload.size() >> 8) + char(payload.size() & 0xFF) + payload;
}
const std::string kGreeting = Message(10, "velora door");          // a door's first words
const std::string kHello = kGreeting + Message(1, std::string(1, '\x02'));   // version 2
// An update that draws nothing: the cursor home, shown, no rows, no runs.
const std::string kScreen = Message(3, std::string("\0\0\x01\0\0\0\0", 7));

int ListenAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A server that takes one connection and follows its script: each step reads so many bytes
// from the client (its Hello is 4, a key 5, a shell's end 4), then sends its words; then it
// hangs up. A door's words begin with its Greeting (kHello holds it).
struct Step {
    size_t read = 0;
    std::string send;
};

class ScriptedServer {
public:
    ScriptedServer(const std::string& path, std::vector<Step> script)
        : listen_(ListenAt(path)), thread_([this, script] { Serve(script); }) {}
    ~ScriptedServer() {
        thread_.join();
        close(listen_);
    }
    bool Listening() const { return listen_ >= 0; }

private:
    static bool Read(int fd, size_t count) {
        char buffer[64];
        while (count > 0) {
            pollfd readable{fd, POLLIN, 0};
            if (poll(&readable, 1, kGenerousSeconds * 1000) <= 0) return false;
            const ssize_t n = recv(fd, buffer, std::min(count, sizeof buffer), 0);
            if (n <= 0) return false;
            count -= size_t(n);
        }
        return true;
    }

    void Serve(const std::vector<Step>& script) {
        pollfd knock{listen_, POLLIN, 0};
        if (listen_ < 0 || poll(&knock, 1, kGenerousSeconds * 1000) <= 0) return;
        const int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        for (const Step& step : script) {
            if (!Read(fd, step.read)) break;
            send(fd, step.send.data(), step.send.size(), MSG_NOSIGNAL);
        }
        close(fd);
    }

    int listen_;
    std::thread thread_;
};

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool HasRawControls(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\x1b' || c == '\x07' || c == '\r'; });
}

TEST(AttachTrust, ARefusalFullOfEscapesIsShownWithItsControlBytesVisible) {
    TempDir dir;
    ScriptedServer server(dir.PathOf(kSocket), {{0, kGreeting + Message(2, kHostile)}});
    ASSERT_TRUE(server.Listening());
    RunResult attach = RunBinary({"attach", kSocket}, dir.path());
    EXPECT_TRUE(attach.status.exited && attach.status.code == 2) << attach.err;
    EXPECT_EQ(attach.err, "velora: attach refused: " + kHostileShown + "\n");
    EXPECT_FALSE(HasRawControls(attach.err + attach.out));
}

TEST(AttachTrust, AGoodbyeFullOfEscapesReachesTheTerminalOnlyVisibly) {
    TempDir dir;
    ScriptedServer server(dir.PathOf(kSocket), {{0, kHello}, {4, Message(5, kHostile)}});
    ASSERT_TRUE(server.Listening());
    PtySession attach({"attach", kSocket}, dir.path());
    ASSERT_TRUE(attach.ReadUntil("velora: " + kHostileShown)) << attach.output();
    const ExitStatus status = attach.Wait();
    EXPECT_TRUE(status.exited && status.code == 0);
    EXPECT_EQ(attach.output().find("\x1b]0;pwned"), std::string::npos);
    EXPECT_EQ(attach.output().find("\nvelora: forged"), std::string::npos);
}

TEST(AttachTrust, AShellNoF5AskedForIsNotRun) {
    TempDir dir;
    ScriptedServer server(dir.PathOf(kSocket), {{0, kHello}, {4, Message(4, dir.path())}});
    ASSERT_TRUE(server.Listening());
    PtySession attach({"attach", kSocket}, dir.path());
    ASSERT_TRUE(attach.ReadUntil("velora: the door asked for a shell that no F5 here asked for")) << attach.output();
    const ExitStatus status = attach.Wait();
    EXPECT_TRUE(status.exited && status.code == 0);
}

// The directory a server names is not the one it runs in (this test's): the shell runs where
// attach was started.
TEST(AttachTrust, AShellRunsInADirectoryTheServerNamesOnlyWhenItIsTheServersOwn) {
    TempDir dir;
    const std::string named = dir.PathOf("named");
    ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
    ScriptedServer server(dir.PathOf(kSocket), {{0, kHello}, {4, kScreen}, {5, Message(4, named)}, {4, ""}});
    ASSERT_TRUE(server.Listening());
    std::unique_ptr<PtySession> attach;
    {
        const ScopedEnv shell("SHELL", "/bin/sh"), prompt("PS1", "trust-shell> ");
        attach = std::make_unique<PtySession>(std::vector<std::string>{"attach", kSocket}, dir.path());
    }
    ASSERT_TRUE(attach->ReadUntil("\x1b[2J")) << attach->output();   // raw mode, the screen drawn
    attach->Type("\x1b[15~");                                           // F5
    ASSERT_TRUE(attach->ReadUntil("trust-shell> ")) << attach->output();
    attach->Type("pwd > where.txt; exit\r");
    ASSERT_TRUE(attach->ReadUntil("velora: the door has ended")) << attach->output();
    attach->Wait();
    EXPECT_FALSE(dir.Exists("named/where.txt"));
    EXPECT_EQ(dir.Read("where.txt"), dir.path() + "\n");
}

// Root starts a server as nobody in a directory root owns: whoever that is, it is not the door.
TEST(AttachTrust, AServerOfAnotherUserIsRefusedBeforeItHearsAnything) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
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
        const int fd = ListenAt(open + "/" + kSocket);
        if (fd < 0) _exit(4);
        (void)!write(ready[1], "r", 1);
        // Whatever the client sends arrives here; the exit status says whether anything did.
        pollfd knock{fd, POLLIN, 0};
        size_t heard = 0;
        if (poll(&knock, 1, kGenerousSeconds * 1000) > 0) {
            const int client = accept(fd, nullptr, nullptr);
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
    RunResult attach = RunBinary({"attach", "open/" + kSocket}, dir.path());
    EXPECT_TRUE(attach.status.exited && attach.status.code == 2) << attach.err;
    EXPECT_EQ(attach.err.rfind("velora: attach refused: open/op.sock is served by uid 65534", 0), 0u) << attach.err;
    EXPECT_EQ(std::count(attach.err.begin(), attach.err.end(), '\n'), 1) << attach.err;
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server heard the client (" << status << ")";
}

}  // namespace
}  // namespace e2e
