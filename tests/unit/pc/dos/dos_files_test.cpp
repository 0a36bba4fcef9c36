// DOS file services: line ends of text files, append, delete, replace and the existence test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "pc/dos/dos.h"
#include "../pc_fixture.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// Exercises the DOS file services on real files in a temporary directory that is also the
// machine's work directory. Tests prepare files with standard streams in binary mode, so line ends
// and control bytes arrive unchanged, then call a service with a DOS name and check the bytes, the
// lines or the directory entries it leaves. Line reading goes through one helper that reads a file
// twice, once with each reading method, and requires the same lines from both.
class DosFilesTest : public pctest::MachineTest {
protected:
    void SetUp() override {
        Boot(true, dir);
    }

    void Write(const std::string& name, const std::string& bytes) {
        // An existing file is truncated first. The stream closes when the helper returns, so the
        // bytes are in the file before a service opens it.
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << bytes;
    }
    // A file that does not exist also comes back as an empty string, as nothing here reports a
    // failed open.
    std::string Read(const std::string& name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines as ReadLine gives them, checked against what NextLine gives.
    std::vector<std::string> AllLines(const std::string& name) {
        pc::TextFile file;
        file.Open(name);
        std::vector<std::string> lines;
        while (!file.AtEnd()) lines.push_back(file.ReadLine());
        // The two methods signal the end differently: ReadLine throws, while NextLine returns
        // false and empties the view.
        EXPECT_THROW(file.ReadLine(), pc::RuntimeFailure);
        // Opening again without a Close starts over at the first line.
        file.Open(name);
        // The lines are copied into strings because a string_view owns no text and the next read
        // may replace what it points at.
        std::vector<std::string> views;
        std::string_view line;
        while (file.NextLine(line)) views.emplace_back(line);
        EXPECT_TRUE(line.empty());
        EXPECT_FALSE(file.NextLine(line)) << "the end stays the end";
        EXPECT_EQ(views, lines) << "NextLine and ReadLine differ";
        return lines;
    }
    sim::TemporaryDirectory temporary{"files"};
    const std::string dir = temporary.path();
};

TEST_F(DosFilesTest, LineEnds) {
    using Lines = std::vector<std::string>;
    struct Case { const char* name; std::string bytes; Lines lines; };
    // CR, LF and CR LF each end one line. In "a\n\rb" the LF ends "a", the CR then ends an empty
    // line, and "b" is left as a last line without an end. An end at the close of the file adds no
    // further empty line. The binary case passes its length, 6, because the NUL at its start would
    // otherwise end the string there.
    const Case cases[] = {
        {"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        {"Lf", "one\ntwo\n", {"one", "two"}},
        {"Cr", "one\rtwo\r", {"one", "two"}},
        {"Mixed", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
        {"NoFinalEnd", "one\r\ntwo", {"one", "two"}},
        {"EmptyLines", "\r\n\r\n\n\r", {"", "", "", ""}},
        {"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
        {"Empty", "", {}},
        {"BinaryBytes", std::string("\0\xff\x01x\r\n", 6), {std::string("\0\xff\x01x", 4)}},
        // A Ctrl-Z ends the text, as a DOS editor saves it: what follows is never read.
        {"CtrlZAfterTheLastLine", "one\r\ntwo\r\n\x1a", {"one", "two"}},
        {"CtrlZInsideALine", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
        {"CtrlZFirst", "\x1a\r\none\r\n", {}},
        {"CtrlZBetweenCrAndLf", "one\r\x1a\ntwo", {"one"}},
    };
    for (const Case& c : cases) {
        Write("t.txt", c.bytes);
        EXPECT_EQ(AllLines("t.txt"), c.lines) << c.name;
    }
}

TEST_F(DosFilesTest, LinesAcrossReadBlocks) {
    // `before` fills the first block up to `tail`, so the bytes after it open the next block.
    const auto filler = [](size_t tail) { return std::string(pc::kTextReadBlock - tail, 'a'); };
    using Lines = std::vector<std::string>;
    struct Case { const char* name; std::string bytes; Lines lines; };
    // With filler(1) the CR is the last byte of the first block and the LF opens the second, so
    // the reader must remember the CR across the refill or it would report an extra empty line.
    // With filler(3) the CR LF leaves one byte in the block, so "abcdef" is split after its "a"
    // and has to be joined again.
    const Case cases[] = {
        {"CrLfSplitIsOneLineEnd", filler(1) + "\r\nnext\r\n", {filler(1), "next"}},
        {"CrThenCrAcrossIsTwoEnds", filler(1) + "\r\rnext", {filler(1), "", "next"}},
        {"LfAtTheBlockEnd", filler(1) + "\nnext", {filler(1), "next"}},
        {"LineCrossesIntoTheNextBlock", filler(3) + "\r\nabcdef\r\nnext\r\n", {filler(3), "abcdef", "next"}},
        {"LineEndsTheFileInTheNextBlock", filler(2) + "\nabcdef", {filler(2), "abcdef"}},
        {"CtrlZOpensTheNextBlock", filler(1) + "\r\x1a\nnext\r\n", {filler(1)}},
        {"CtrlZInsideACrossingLine", filler(3) + "\r\nabc\x1a" "def\r\n", {filler(3), "abc"}},
        {"CtrlZInALaterBlock", filler(1) + "\nlast\x1a\r\nnever\r\n", {filler(1), "last"}},
    };
    for (const Case& c : cases) {
        Write("t.txt", c.bytes);
        EXPECT_EQ(AllLines("t.txt"), c.lines) << c.name;
    }
}

TEST_F(DosFilesTest, HugeLineIsCutWithoutLosingTheNextLine) {
    // The first 65535 bytes are returned and the other 134465 are dropped up to the line end. If
    // they stayed, they would come back as further lines ahead of "after".
    Write("huge.txt", std::string(200000, 'x') + "\r\nafter\r\n");
    const std::vector<std::string> lines = AllLines("huge.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 65535u);
    EXPECT_EQ(lines[1], "after");
}

TEST_F(DosFilesTest, OpenFailuresThrow) {
    pc::TextFile file;
    EXPECT_THROW(file.Open("missing.txt"), pc::RuntimeFailure);
    EXPECT_FALSE(file.IsOpen());
    fs::create_directory(dir + "/sub");
    // Linux lets a directory be opened read-only, so a successful open alone does not prove that
    // there is a file to read.
    EXPECT_THROW(file.Open("sub"), pc::RuntimeFailure);
    EXPECT_THROW(file.Open(""), pc::RuntimeFailure);
    // No Open has succeeded on this object, so reading must throw instead of looking like an empty
    // file.
    EXPECT_THROW(file.ReadLine(), pc::RuntimeFailure);
}

TEST_F(DosFilesTest, OpenFindsTheFileWhateverTheCase) {
    Write("keyword1.txt", "HELLO\r\n");
    pc::TextFile file;
    file.Open("KEYWORD1.TXT");
    EXPECT_EQ(file.ReadLine(), "HELLO");
    EXPECT_TRUE(file.AtEnd());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

// Where TextFile::Open throws, this test answers false, be it for a directory, an empty name or a
// missing folder. An empty file still counts as one that can be opened.
TEST_F(DosFilesTest, CanOpenForReading) {
    Write("here.txt", "");
    fs::create_directory(dir + "/sub");
    EXPECT_TRUE(pc::DosCanOpenForReading("here.txt"));
    EXPECT_TRUE(pc::DosCanOpenForReading("HERE.TXT"));
    EXPECT_FALSE(pc::DosCanOpenForReading("sub"));
    EXPECT_FALSE(pc::DosCanOpenForReading(""));
    EXPECT_FALSE(pc::DosCanOpenForReading("missing.txt"));
    EXPECT_FALSE(pc::DosCanOpenForReading("missing\\here.txt"));
}

TEST_F(DosFilesTest, AppendCreatesAndAppends) {
    pc::DosAppend("velora.log", "first\r\n");
    // The other spelling must find the file made by the first call. A second file beside it would
    // leave only "first" in the one read back.
    pc::DosAppend("VELORA.LOG", "second\r\n");
    EXPECT_EQ(Read("velora.log"), "first\r\nsecond\r\n");
    // The new file must have mode 0644 exactly: the owner may write, everyone else may only read.
    EXPECT_EQ(fs::status(dir + "/velora.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_THROW(pc::DosAppend("nodir\\x.log", "x"), pc::RuntimeFailure);
}

TEST_F(DosFilesTest, ConcurrentAppendsNeverInterleaveInsideALine) {
    // Several processes append long lines to one log at once, as doors on other nodes do.
    constexpr int kWriters = 4;
    // The total is 4 times 200, or 800 lines of 3002 bytes with their ends. A lost append changes
    // the count, and a mixed one shows up in the length or letters of a line.
    constexpr int kLinesEach = 200;
    const std::string path = "shared.log";
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string line = std::string(3000, char('a' + w)) + "\r\n";
            for (int i = 0; i < kLinesEach; ++i) pc::DosAppend(path, line);
            // Leaves at once, without running destructors or exit handlers. A child that returned
            // from here would carry on as a second test runner and remove the temporary directory
            // the others still use.
            _exit(0);
        }
    }
    // One wait for each child, in whatever order they finish, so the log is read only after the
    // last append.
    for (int w = 0; w < kWriters; ++w) {
        int status = 0;
        wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> lines = AllLines(path);
    ASSERT_EQ(lines.size(), size_t(kWriters * kLinesEach));
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 3000u);
        // Each writer has its own letter, so a line must consist of its first character
        // throughout. The length check before it guarantees that there is a first character.
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    }
}

TEST_F(DosFilesTest, Delete) {
    Write("subject.txt", "x");
    pc::DosDelete("SUBJECT.TXT");
    EXPECT_FALSE(fs::exists(dir + "/subject.txt"));
    // A file already gone is told apart from a delete that was refused.
    EXPECT_THROW(pc::DosDelete("subject.txt"), pc::FileNotFound);
    fs::create_directory(dir + "/sub");
    // Written out because two outcomes must be told apart: RuntimeFailure is right and
    // FileNotFound is wrong. The FileNotFound handler stands first so that it gets its exception
    // even if the other type would match it too.
    try {
        pc::DosDelete("sub");
        ADD_FAILURE() << "a directory was deleted as a file";
    } catch (const pc::FileNotFound&) {
        ADD_FAILURE() << "a refused delete counted as a file already gone";
    } catch (const pc::RuntimeFailure&) {
    }
}

// Whatever is in the directory apart from the names given: a file written beside another and
// left lying about would show here.
std::vector<std::string> OtherNames(const std::string& dir, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Reports extra names only; a known name that is absent goes unnoticed. The listing order
        // is unspecified, which does not matter while callers expect an empty result.
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

TEST_F(DosFilesTest, ReplaceGivesTheWholeContentInOneStep) {
    pc::DosReplace("SUBJECT.TXT", " one\r\n two\r\n");
    EXPECT_EQ(Read("SUBJECT.TXT"), " one\r\n two\r\n") << "created where there was none";
    Write("subject.txt", "a longer old content\r\nthat must go\r\n");
    // With the upper-case file gone, subject.txt is the one match for "Subject.Txt". Were both
    // present, neither would match exactly and the call could pick the other.
    fs::remove(dir + "/SUBJECT.TXT");
    pc::DosReplace("Subject.Txt", " three\r\n");
    EXPECT_EQ(Read("subject.txt"), " three\r\n") << "found as the door finds files, and replaced whole";
    // Empty content is a valid replacement: it empties the file and does not delete it.
    pc::DosReplace("subject.txt", "");
    EXPECT_EQ(Read("subject.txt"), "");
    EXPECT_EQ(OtherNames(dir, {"subject.txt"}), std::vector<std::string>{});

    // A replacement that cannot be put in place leaves the name as it was and nothing beside it.
    fs::create_directory(dir + "/sub");
    EXPECT_THROW(pc::DosReplace("sub", "x\r\n"), pc::RuntimeFailure);
    EXPECT_TRUE(fs::is_directory(dir + "/sub"));
    EXPECT_EQ(OtherNames(dir, {"subject.txt", "sub"}), std::vector<std::string>{});
    EXPECT_THROW(pc::DosReplace("nowhere\\subject.txt", "x\r\n"), pc::RuntimeFailure);
}

}  // namespace
