// An operator attached to a door that has no screen of its own (--console none --operator
// PATH): `velora attach PATH` in a tmux pane is the sysop's terminal, a socket pair is the
// caller's line. The pane must show the door's screen and its keys must act as the local
// keys do; the socket file must be made 0660, refuse what it should (for the socket, never for
// the call), and go with the door.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kSocket = "op.sock";
const std::string kSysop = "Jane Doe";   // line 35 of the example DOOR.SYS
const std::string kReturning = "Returning to The Test BBS.";
const std::vector<std::string> kStatusTexts = {
    "[End]=Keys", "Level =", "[F5] = Dos Shell", "[F10] = Chat", "Pwrd", "SPRINGFIELD", "Subscription",
};

bool SocketFileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A door whose operator socket cannot be made at path (absolute): the caller is served all
// the same, and standard error holds the one line that says why; that line is returned.
std::string ServedWithoutTheSocket(const std::string& path) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    DoorOnSocket call(dir, {"--operator", path});
    EXPECT_TRUE(call.pair.ReadUntil("\r\n\r\n\x1b[0;1;37m")) << call.pair.received << call.door.err();
    EXPECT_TRUE(call.door.WaitForStderr("the call goes on without an operator socket\n")) << call.door.err();
    call.door.Signal(SIGTERM);
    const ExitStatus status = call.door.Wait();
    EXPECT_TRUE(status.exited && status.code == 0) << call.door.err();
    EXPECT_EQ(std::count(call.door.err().begin(), call.door.err().end(), '\n'), 1) << call.door.err();
    return call.door.err();
}

// The door with the caller on a socket pair and the operator socket in its directory. The
// persona types at once and never nudges (typing speed 0), so a slow test never loses its caller.
class Attached : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        StartDoor("none");
    }

    void StartDoor(const std::string& console) {
        dir_.CopyExamplesForACaller("0");
        SpawnOptions options;
        options.arguments = {"--line", "fd:5", "--console", console, "--operator", dir_.PathOf(kSocket), "velora.cfg"};
        options.directory = dir_.path();
        options.inheritFd = pair_.door;
        options.inheritAs = 5;
        door_ = std::make_unique<Process>(options);
        pair_.CloseDoorEnd();
        ASSERT_TRUE(pair_.ReadUntil("\r\n\r\n\x1b[0;1;37m")) << pair_.received;   // the greeting's end
        ASSERT_TRUE(SocketFileExists(dir_.PathOf(kSocket)));
    }

    // velora attach in a pane; the pane writes down the exit code and the modes afterwards.
    // From names the directory (under the door's) to start attach in.
    void Attach(TmuxSession& tmux, const std::string& tag, int columns = 80, int rows = 25,
                const std::string& from = ".") {
        const std::string record = ShellQuote(dir_.PathOf(tag + ".txt"));
        const std::string command = "env SHELL=/bin/sh PS1='op-shell> ' " + ShellQuote(BinaryPath()) + " attach " +
                                    ShellQuote(dir_.PathOf(kSocket)) + "; echo \"attach exit $?\" > " + record +
                                    "; stty -a >> " + record + "; exec sleep 600";
        ASSERT_TRUE(tmux.Start(dir_.PathOf(from), command, columns, rows));
    }

    bool AttachEnded(const std::string& tag) {
        return WaitUntil([&] { return dir_.Read(tag + ".txt").find("icanon") != std::string::npos; });
    }

    void ExpectNoStatusTextSentToTheCaller() const {
        for (const std::string& text : kStatusTexts) {
            EXPECT_EQ(pair_.received.find(text), std::string::npos) << text << " reached the caller";
        }
    }

    void EndWithF8(TmuxSession& tmux) {
        tmux.SendKeys("F8");
        ASSERT_TRUE(pair_.ReadUntil(kReturning)) << pair_.received;
        const ExitStatus status = door_->Wait();
        EXPECT_TRUE(status.exited && status.code == 0) << door_->err();
    }

    // An attached operator's client is killed in the middle of its shell: the door carries on
    // as after the shell, and a new attach's F8 acts at once.
    void GoAwayDuringTheShellThenAttachAgain() {
        {
            TmuxSession tmux;
            ASSERT_NO_FATAL_FAILURE(Attach(tmux, "attach"));
            ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();
            tmux.SendKeys("F5");
            ASSERT_TRUE(tmux.WaitFor("op-shell>")) << tmux.Capture();
        }   // the pane, the client and its shell are killed
        ASSERT_TRUE(pair_.ReadUntil("I'm Back!")) << pair_.received;
        TmuxSession again;
        ASSERT_NO_FATAL_FAILURE(Attach(again, "again"));
        ASSERT_TRUE(again.WaitFor("[End]=Keys")) << again.Capture();
        ASSERT_NO_FATAL_FAILURE(EndWithF8(again));
    }

    TempDir dir_;
    SocketPair pair_;
    std::unique_ptr<Process> door_;
};

TEST_F(Attached, TheOperatorSeesTheScreenFlipsPagesChatsAndReturnsTheCaller) {
    TmuxSession tmux;
    ASSERT_NO_FATAL_FAILURE(Attach(tmux, "attach", 80, 24));
    ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("JOHN SMITH"), std::string::npos) << tmux.Capture();

    tmux.SendKeys("End");
    ASSERT_TRUE(tmux.WaitFor("[F5] = Dos Shell")) << tmux.Capture();
    tmux.SendKeys("PgDn");
    ASSERT_TRUE(tmux.WaitFor("Pwrd : ******  ")) << tmux.Capture();
    tmux.SendKeys("Home");
    ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();

    tmux.SendKeys("F10");
    ASSERT_TRUE(pair_.ReadUntil("Hi, This is " + kSysop)) << pair_.received;
    tmux.SendKeys("hello caller", /*literal=*/true);
    ASSERT_TRUE(pair_.ReadUntil("hello caller")) << pair_.received;
    pair_.Send("hi sysop");
    ASSERT_TRUE(tmux.WaitFor("hi sysop")) << tmux.Capture();
    tmux.SendKeys("Escape");

    ASSERT_NO_FATAL_FAILURE(EndWithF8(tmux));
    ASSERT_TRUE(tmux.WaitFor("velora: the door has ended")) << tmux.Capture();
    ASSERT_TRUE(AttachEnded("attach")) << dir_.Read("attach.txt");
    const std::string after = dir_.Read("attach.txt");
    EXPECT_EQ(after.rfind("attach exit 0", 0), 0u) << after;
    EXPECT_NE(after.find(" icanon"), std::string::npos) << after;   // the terminal is cooked again
    EXPECT_NE(after.find(" echo"), std::string::npos) << after;
    EXPECT_FALSE(dir_.Exists(kSocket));
    ExpectNoStatusTextSentToTheCaller();
}

TEST_F(Attached, DetachLeavesTheDoorRunningASecondAttachIsRefusedAndReattachShowsTheScreen) {
    TmuxSession first;
    ASSERT_NO_FATAL_FAILURE(Attach(first, "first"));
    ASSERT_TRUE(first.WaitFor("[End]=Keys")) << first.Capture();

    TmuxSession second;
    ASSERT_NO_FATAL_FAILURE(Attach(second, "second"));
    ASSERT_TRUE(second.WaitFor("attach refused: another operator is attached")) << second.Capture();
    ASSERT_TRUE(AttachEnded("second"));
    EXPECT_EQ(dir_.Read("second.txt").rfind("attach exit 2", 0), 0u) << dir_.Read("second.txt");
    first.SendKeys("End");   // the first is undisturbed
    ASSERT_TRUE(first.WaitFor("[F5] = Dos Shell")) << first.Capture();

    first.SendKeys("C-]");
    ASSERT_TRUE(first.WaitFor("velora: detached; the door goes on")) << first.Capture();
    ASSERT_TRUE(AttachEnded("first"));
    EXPECT_EQ(dir_.Read("first.txt").rfind("attach exit 0", 0), 0u) << dir_.Read("first.txt");

    // The call goes on meanwhile: the caller's typing is echoed and answered.
    pair_.Send("i am sad.\r\r");
    ASSERT_TRUE(pair_.ReadUntil("i am sad.\r\n\x1b[0;1;32m")) << pair_.received;

    TmuxSession again;
    ASSERT_NO_FATAL_FAILURE(Attach(again, "again"));
    ASSERT_TRUE(again.WaitFor("[F5] = Dos Shell")) << again.Capture();   // the page left shown
    ASSERT_TRUE(again.WaitFor("i am sad.")) << again.Capture();
    ASSERT_NO_FATAL_FAILURE(EndWithF8(again));
    EXPECT_FALSE(dir_.Exists(kSocket));
}

TEST_F(Attached, F5RunsTheShellOnTheAttachedTerminalInTheDoorsDirectoryAndTheCallerWaits) {
    TmuxSession tmux;
    ASSERT_EQ(mkdir(dir_.PathOf("elsewhere").c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(Attach(tmux, "attach", 80, 25, "elsewhere"));
    ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();
    tmux.SendKeys("F5");
    ASSERT_TRUE(pair_.ReadUntil(kSysop + " Has Exited To Dos, Please Wait ...")) << pair_.received;
    ASSERT_TRUE(tmux.WaitFor("op-shell>")) << tmux.Capture();
    tmux.SendKeys("echo shell-$((6 * 7)) > shell.txt; exit", /*literal=*/true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(pair_.ReadUntil("I'm Back!")) << pair_.received;
    ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();
    EXPECT_EQ(dir_.Read("shell.txt"), "shell-42\n");
    EXPECT_EQ(pair_.received.find("op-shell>"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(EndWithF8(tmux));
}

TEST_F(Attached, AnOperatorWhoGoesAwayDuringTheShellLetsTheDoorCarryOn) {
    GoAwayDuringTheShellThenAttachAgain();
}

// A door with a screen of its own (a tmux pane as its console) and an operator attached too.
class AttachedWithLocalScreen : public Attached {
protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        // The door's own shell, on the local screen, prompts differently from the attached one.
        for (const char* name : {"SHELL", "PS1"}) {
            const char* value = getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        setenv("SHELL", "/bin/sh", 1);
        setenv("PS1", "local-shell> ", 1);
        ASSERT_TRUE(local_.Start(dir_.path(), "exec sleep 600"));
        StartDoor(local_.PaneTty());
        ASSERT_TRUE(local_.WaitFor("[End]=Keys")) << local_.Capture();
    }

    // Types a command into the shell on the attached pane and waits for the door to be back.
    void UseTheShellOn(TmuxSession& tmux) {
        ASSERT_TRUE(tmux.WaitFor("op-shell>")) << tmux.Capture();
        tmux.SendKeys("echo shell-$((6 * 7)) > shell.txt; exit", /*literal=*/true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(pair_.ReadUntil("I'm Back!")) << pair_.received;
        EXPECT_EQ(dir_.Read("shell.txt"), "shell-42\n");
    }

    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

    TmuxSession local_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(AttachedWithLocalScreen, EachF5RunsTheShellOnTheTerminalItWasTypedOn) {
    TmuxSession tmux;
    ASSERT_NO_FATAL_FAILURE(Attach(tmux, "attach"));
    ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();
    tmux.SendKeys("F5");
    ASSERT_TRUE(pair_.ReadUntil(kSysop + " Has Exited To Dos, Please Wait ...")) << pair_.received;
    ASSERT_NO_FATAL_FAILURE(UseTheShellOn(tmux));
    EXPECT_EQ(local_.Capture().find("local-shell>"), std::string::npos) << local_.Capture();
    ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();

    // The local F5 still gives the local screen its shell.
    pair_.received.clear();
    local_.SendKeys("F5");
    ASSERT_TRUE(local_.WaitFor("local-shell>")) << local_.Capture();
    local_.SendKeys("echo local-$((6 * 7)) > local.txt; exit", /*literal=*/true);
    local_.SendKeys("Enter");
    ASSERT_TRUE(pair_.ReadUntil("I'm Back!")) << pair_.received;
    EXPECT_EQ(dir_.Read("local.txt"), "local-42\n");
    EXPECT_EQ(tmux.Capture().find("local-shell>"), std::string::npos) << tmux.Capture();
    ASSERT_NO_FATAL_FAILURE(EndWithF8(tmux));
}

TEST_F(AttachedWithLocalScreen, AnOperatorWhoGoesAwayDuringTheShellLeavesTheSlotToTheNext) {
    GoAwayDuringTheShellThenAttachAgain();
}

TEST_F(Attached, HostileBytesOnTheSocketEndOnlyThatAttach) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_.PathOf(kSocket);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A greeting of the right version (2), then a key message with a broken length.
    const std::string hostile = std::string("\x01\x00\x01\x02", 4) + std::string("\x06\xff\xff", 3) + "junk";
    ASSERT_EQ(send(fd, hostile.data(), hostile.size(), MSG_NOSIGNAL), ssize_t(hostile.size()));
    std::string received;
    char buffer[8192];
    while (true) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, size_t(n));
    }
    close(fd);
    EXPECT_NE(received.find("the door could not read"), std::string::npos);
    // The call goes on, and the next operator attaches.
    TmuxSession tmux;
    ASSERT_NO_FATAL_FAILURE(Attach(tmux, "attach"));
    ASSERT_TRUE(tmux.WaitFor("[End]=Keys")) << tmux.Capture();
    ASSERT_NO_FATAL_FAILURE(EndWithF8(tmux));
}

// Who may attach is the socket file's business: its group may, others may not.
TEST(OperatorSocket, OnlyTheDoorsUserAndGroupMayAttach) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the client under other ids";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    TempDir dir;
    dir.CopyExamples();
    chmod(dir.path().c_str(), 0755);
    const mode_t oldMask = umask(0);   // the door must make 0660 whatever the umask
    Process door({{"--console", "none", "--operator", dir.PathOf(kSocket), "velora.cfg"}, dir.path()});
    umask(oldMask);
    ASSERT_TRUE(WaitUntil([&] { return SocketFileExists(dir.PathOf(kSocket)); })) << door.err();
    struct stat info {};
    ASSERT_EQ(lstat(dir.PathOf(kSocket).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);

    const std::string attach = ShellQuote(BinaryPath()) + " attach " + kSocket;
    // Another user outside the door's group: the socket refuses the connection.
    const auto run = [&](const std::string& ids) {
        return CommandOutput("cd " + ShellQuote(dir.path()) + " && setpriv " + ids + " --clear-groups " + attach +
                             " </dev/null 2>&1; echo \"exit $?\"");
    };
    const std::string outsider = run("--reuid=65534 --regid=65534");
    EXPECT_NE(outsider.find("Permission denied"), std::string::npos) << outsider;
    EXPECT_NE(outsider.find("exit 2"), std::string::npos) << outsider;
    // Another user in the door's group gets through to the door (and stops only for want of
    // a terminal here).
    const std::string member = run("--reuid=65534 --regid=" + std::to_string(getegid()));
    EXPECT_NE(member.find("attach needs a terminal"), std::string::npos) << member;

    door.Signal(SIGTERM);
    door.Wait();
    EXPECT_FALSE(dir.Exists(kSocket));
}

TEST(OperatorSocket, AStaleSocketIsReplacedAndAnythingElseAtThePathIsLeftAlone) {
    TempDir dir;
    dir.CopyExamples();
    // Something else at the path: left alone, the file untouched, and the call served.
    dir.Write(kSocket, "precious");
    const std::string refused = ServedWithoutTheSocket(dir.PathOf(kSocket));
    EXPECT_NE(refused.find("exists and is not a socket"), std::string::npos) << refused;
    EXPECT_EQ(dir.Read(kSocket), "precious");

    // A socket file nobody listens on (a door that was killed): replaced.
    std::remove(dir.PathOf(kSocket).c_str());
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir.PathOf(kSocket);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    Process door({{"--console", "none", "--operator", kSocket, "velora.cfg"}, dir.path()});
    ASSERT_TRUE(WaitUntil([&] {
        struct stat info {};
        return lstat(dir.PathOf(kSocket).c_str(), &info) == 0 && (info.st_mode & 07777) == 0660;
    })) << door.err();
    // A second door on the same path while the first listens: the first keeps it.
    const std::string busy = ServedWithoutTheSocket(dir.PathOf(kSocket));
    EXPECT_NE(busy.find("another door listens on"), std::string::npos) << busy;
    door.Signal(SIGTERM);
    door.Wait();
    EXPECT_FALSE(dir.Exists(kSocket));
}

// The socket's mode is given before the socket can be reached; the door's user owns it and
// the directory's group (or the door's) is its group, whatever the umask.
TEST(OperatorSocket, IsMadeWithMode0660ForTheDoorsUserAndGroupUnderEveryUmask) {
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        TempDir dir;
        dir.CopyExamples();
        gid_t group = getegid();
        if (geteuid() == 0) {   // a directory that gives its group to what is made in it
            group = 65534;
            ASSERT_EQ(chown(dir.path().c_str(), uid_t(-1), group), 0);
            ASSERT_EQ(chmod(dir.path().c_str(), 02770), 0);
        }
        const mode_t oldMask = umask(mask);
        Process door({{"--console", "none", "--operator", dir.PathOf(kSocket), "velora.cfg"}, dir.path()});
        umask(oldMask);
        ASSERT_TRUE(WaitUntil([&] { return SocketFileExists(dir.PathOf(kSocket)); })) << door.err();
        struct stat info {};
        ASSERT_EQ(lstat(dir.PathOf(kSocket).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0660u) << "umask " << mask;
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(info.st_gid, group);
        door.Signal(SIGTERM);
        door.Wait();
        EXPECT_FALSE(dir.Exists(kSocket));
        // Nothing of the making is left beside it.
        const std::string left = CommandOutput("ls -A " + ShellQuote(dir.path()) + " | grep '^[.]velora-' || true");
        EXPECT_EQ(left, "") << left;
    }
}

TEST(OperatorSocket, ASymbolicLinkAtThePathIsLeftAloneAndWhatItNamesUntouched) {
    TempDir dir;
    dir.CopyExamples();
    dir.Write("precious", "mine");
    ASSERT_EQ(chmod(dir.PathOf("precious").c_str(), 0600), 0);
    for (const std::string target : {"precious", "missing"}) {
        std::remove(dir.PathOf(kSocket).c_str());
        ASSERT_EQ(symlink(target.c_str(), dir.PathOf(kSocket).c_str()), 0);
        const std::string refused = ServedWithoutTheSocket(dir.PathOf(kSocket));
        EXPECT_NE(refused.find("exists and is not a socket"), std::string::npos) << refused;
        struct stat info {};
        ASSERT_EQ(lstat(dir.PathOf(kSocket).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << target;
    }
    struct stat info {};
    ASSERT_EQ(stat(dir.PathOf("precious").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.Read("precious"), "mine");
    EXPECT_FALSE(dir.Exists("missing"));
}

TEST(OperatorSocket, ADirectoryAnyoneMayWriteIsRefusedForTheSocketUnlessItIsSticky) {
    TempDir dir;
    dir.CopyExamples();
    const std::string open = dir.PathOf("open");
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string refused = ServedWithoutTheSocket(open + "/" + kSocket);
    EXPECT_EQ(refused.rfind("velora: --operator: anyone may write in " + open + " and it is not sticky", 0), 0u)
        << refused;
    EXPECT_EQ(CommandOutput("ls -A " + ShellQuote(open)), "");

    // Sticky, as /tmp is: nobody may replace another's file there.
    ASSERT_EQ(chmod(open.c_str(), 01777), 0);
    Process door({{"--console", "none", "--operator", "open/" + kSocket, "velora.cfg"}, dir.path()});
    ASSERT_TRUE(WaitUntil([&] { return SocketFileExists(open + "/" + kSocket); })) << door.err();
    door.Signal(SIGTERM);
    door.Wait();
    EXPECT_EQ(CommandOutput("ls -A " + ShellQuote(open)), "");
}

}  // namespace
}  // namespace e2e
