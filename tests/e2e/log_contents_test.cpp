// What the door writes into velora.log from the BBS's user record: a log is read with cat, so
// no control byte of a drop-file field reaches it, while the caller still gets the fields as
// they stand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

// A user name that retitles and clears the terminal of whoever reads it raw.
const std::string kHostileName = "JOHN\x1b]0;pwned\x07\x1b[2J SMITH";
const std::string kMaskedName = "JOHN?]0;pwned??[2J SMITH";

TEST(LogContents, ControlBytesOfDropFileFieldsAreQuestionMarksInTheLog) {
    TempDir dir;
    dir.CopyExamplesForACaller("500");
    std::string dropFile = dir.Read("DOOR.SYS");
    const size_t name = dropFile.find("JOHN SMITH");
    dropFile.replace(name, std::string("JOHN SMITH").size(), kHostileName);
    dir.Write("DOOR.SYS", dropFile);
    // One keyword whose every answer names the caller in full.
    std::string keywords = "MY NAME\r\n";
    for (int i = 0; i < 4; ++i) keywords += " @w is a name I like.\r\n";
    dir.Write("keyword1.txt", keywords + "ZZZ\r\n nothing\r\n");

    DoorOnSocket call(dir);
    SocketPair& pair = call.pair;
    Process& door = call.door;
    ASSERT_TRUE(pair.ReadUntil("\r\n\r\n\x1b[0;1;37m")) << pair.received;
    pair.Send("my name is bond\r\r");
    ASSERT_TRUE(WaitUntil([&] { return dir.Read("velora.log").find("is a name I like.") != std::string::npos; }));
    // The caller gets the name's bytes as they stand, typed like all answers (whose characters
    // leave out the bell). The answer is whole once the caller's colour and the line break
    // after it have come.
    ASSERT_TRUE(pair.ReadUntil("\x1b[0;1;37m\r\n")) << pair.received;
    EXPECT_TRUE(ShowsAnswerText(pair.received, "\x1b]0;pwned\x1b[2J SMITH")) << pair.received;
    door.Signal(SIGTERM);
    door.Wait();

    const std::string log = dir.Read("velora.log");
    for (char c : log) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 32 || byte == '\r' || byte == '\n') << "byte " << int(byte) << " in the log";
    }
    const std::vector<std::string> lines = LogLines(log);
    ASSERT_GE(lines.size(), 7u) << log;
    EXPECT_NE(lines[2].find(" " + kMaskedName), std::string::npos) << lines[2];
    // The answer, after the caller's reflected words when the persona gives both.
    const std::string answer = kMaskedName + " is a name I like.";
    EXPECT_TRUE(lines[6].size() >= answer.size() && lines[6].compare(lines[6].size() - answer.size(), answer.size(), answer) == 0)
        << lines[6];
}

// A log the door cannot write ends each call at its start; without a local screen the sysop
// learns why from standard error (and the system log), with the file named as it lies on disk.
TEST(LogContents, UnwritableLogIsReportedWithItsPath) {
    struct Row {
        const char* linkTo;
        const char* reason;
    };
    for (const Row& row : {Row{"/dev/full", "No space left on device"}, Row{"nowhere/velora.log", "No such file"}}) {
        SCOPED_TRACE(std::string("velora.log links to ") + row.linkTo);
        TempDir dir;
        dir.CopyExamplesForACaller();
        ASSERT_EQ(symlink(row.linkTo, dir.PathOf("velora.log").c_str()), 0);
        DoorOnSocket call(dir);
        SocketPair& pair = call.pair;
        Process& door = call.door;
        EXPECT_TRUE(pair.ReadUntil("Returning to The Velvet Lounge BBS.")) << pair.received;
        const ExitStatus status = door.Wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0);
        const std::string& err = door.err();
        EXPECT_EQ(err.rfind("velora: Cannot ", 0), 0u) << err;
        EXPECT_NE(err.find("velora.log (" + dir.PathOf("velora.log") + "): " + row.reason), std::string::npos) << err;
    }
}

// A system log socket in the directory, named to the doors this test starts.
struct SystemLog {
    explicit SystemLog(const TempDir& dir) : path(dir.PathOf("log.sock")) {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        setenv("VELORA_SYSLOG_SOCKET", path.c_str(), 1);
    }
    ~SystemLog() { close(fd); }
    // Every message that has come, one after the other.
    std::string Messages() const {
        std::string all;
        char buffer[2048];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) all.append(buffer, size_t(n)) += '\n';
        return all;
    }
    std::string path;
    int fd = -1;
    bool bound = false;
};

// With a local screen, too, the sysop learns why the call ended: standard error, the system log
// and the report file name the log and the reason, while the screen shows only what the door
// shows there.
TEST(LogContents, UnwritableLogIsReportedWithALocalScreenToo) {
    struct Row {
        const char* what;
        std::function<void(const TempDir&)> spoil;
        const char* reason;
        bool rootWritesAnyway;
        bool readOnlyDirectory = false;   // no report file there either
    };
    const std::string log = "velora.log";
    const std::vector<Row> rows = {
        {"a directory", [&](const TempDir& dir) { std::filesystem::create_directory(dir.PathOf(log)); },
         "Is a directory", false},
        {"mode 0444", [&](const TempDir& dir) { dir.Write(log, ""); chmod(dir.PathOf(log).c_str(), 0444); },
         "Permission denied", true},
        {"/dev/full", [&](const TempDir& dir) { ASSERT_EQ(symlink("/dev/full", dir.PathOf(log).c_str()), 0); },
         "No space left on device", false},
        {"in a read-only directory", [&](const TempDir& dir) { chmod(dir.path().c_str(), 0555); },
         "Permission denied", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("velora.log ") + row.what);
        if (row.rootWritesAnyway && geteuid() == 0) continue;   // root writes there all the same
        TempDir dir;
        dir.CopyExamplesForACaller();
        SystemLog systemLog(dir);
        ASSERT_TRUE(systemLog.bound);
        row.spoil(dir);
        ConsolePty console;
        ASSERT_FALSE(console.path.empty());
        DoorOnSocket call(dir, {}, console.path);
        SocketPair& pair = call.pair;
        Process& door = call.door;
        ASSERT_TRUE(door.Started());
        std::string screen;
        EXPECT_TRUE(WaitUntil([&] {
            console.DrainInto(screen);
            return pair.ReadUntil("Returning to The Velvet Lounge BBS.", 1);
        })) << pair.received;
        const ExitStatus status = door.Wait();
        chmod(dir.path().c_str(), 0755);
        console.DrainInto(screen);
        EXPECT_TRUE(status.exited && status.code == 0);
        const std::string reported = "velora.log (" + dir.PathOf(log) + "): " + row.reason;
        const std::string& err = door.err();
        EXPECT_EQ(err.rfind("velora: Cannot ", 0), 0u) << err;
        EXPECT_NE(err.find(reported), std::string::npos) << err;
        EXPECT_NE(systemLog.Messages().find(reported), std::string::npos);
        if (!row.readOnlyDirectory) {
            EXPECT_NE(dir.Read("velora-report.log").find(reported), std::string::npos);
        }
        // The local screen's texts are the door's own.
        EXPECT_NE(screen.find("Returning"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Cannot"), std::string::npos) << screen;
    }
}

// When standard error is the local screen's terminal, the report waits until the screen has
// been given back and appears below it, not among its cells.
TEST(LogContents, UnwritableLogReportedOnTheScreensTerminalComesAfterTheScreen) {
    TempDir dir;
    dir.CopyExamples();
    std::filesystem::create_directory(dir.PathOf("velora.log"));
    PtySession pty({"velora.cfg"}, dir.path());
    const ExitStatus status = pty.Wait();
    EXPECT_TRUE(status.exited && status.code == 0);
    const std::string& output = pty.output();
    const size_t returning = output.find("Returning to");
    const size_t report = output.find("velora: Cannot ");
    ASSERT_NE(returning, std::string::npos) << output;
    ASSERT_NE(report, std::string::npos) << output;
    // After the last of the screen: its reset (plain attributes, cursor shown) comes first.
    EXPECT_LT(output.rfind("\x1b[0m\x1b[?25h"), report) << output;
    EXPECT_EQ(output.find('\x1b', report), std::string::npos) << output;
}

}  // namespace
}  // namespace e2e
