// What the door writes into velora.log from the BBS's user record: a log is read with cat, so
// no control byte of a drop-file field reaches it, while the caller still gets the fields as
// they stand.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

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

}  // namespace
}  // namespace e2e
