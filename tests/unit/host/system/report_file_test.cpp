// The report file: one whole line per report, its control bytes visible, appended to a regular
// file and to nothing else, never through a link someone else may have put in the way, and
// never a part of a line.
#include "host/system/report_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/temporary_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReportFile, LineHasTimeProcessNodeAndVisibleControlBytes) {
    const std::string line = ReportLine("Could Not Read \x1b[2JDOOR.SYS\r\n\x7f", 0, 4321, "/srv/bbs/node\t1/");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d velora\[4321\] node )"
                                                  R"(/srv/bbs/node\^I1/: Could Not Read \^\[\[2JDOOR\.SYS\^M\^J\^\?\n)")))
        << line;
    EXPECT_TRUE(std::regex_match(ReportLine("Lost Carrier!", 0, 7, ""),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d velora\[7\]: Lost Carrier!\n)")));
    // Bytes above 127 (a code page 437 name, UTF-8) stand as they are.
    EXPECT_NE(ReportLine("Ren\xc3\xa9 \x82", 0, 1, "").find("Ren\xc3\xa9 \x82\n"), std::string::npos);
}

TEST(ReportFile, AppendsWholeLinesAndLeavesWhatItCannotWriteAlone) {
    sim::TemporaryDirectory dir("report");
    const std::string path = dir.path() + "/velora-report.log";
    SetReportFile(path, dir.path() + "/node1");
    EXPECT_EQ(ReportFilePath(), path);
    AppendToReportFile("first");
    AppendToReportFile("second");
    const std::string text = ReadAll(path);
    EXPECT_TRUE(std::regex_match(text, std::regex("[^\n]*\\] node " + dir.path() + "/node1: first\n"
                                                  "[^\n]*\\] node " + dir.path() + "/node1: second\n")))
        << text;

    SetReportFile(dir.path() + "/no/such/directory/velora-report.log", "");
    std::string reason;
    EXPECT_FALSE(AppendToReportFile("lost", reason));
    EXPECT_EQ(reason, "No such file or directory");

    // No report file: nothing at all, and nothing is wrong.
    SetReportFile("", "");
    EXPECT_EQ(ReportFilePath(), "");
    EXPECT_TRUE(AppendToReportFile("lost", reason));
    EXPECT_EQ(ReadAll(path), text);
}

// What may lie at the report path: each that is no regular file of the door's is left as it is,
// at once, with the reason; a link the door's own user or root put in a directory only they
// may write is followed.
TEST(ReportFile, NothingButARegularFileIsWrittenAndNoLinkOfAnothersIsFollowed) {
    struct Case {
        const char* what;
        mode_t directoryMode;
        void (*make)(const std::string& path, const std::string& target);
        const char* reason;   // nullptr: the line lands in the target
    };
    const Case cases[] = {
        {"a directory", 0700, [](const std::string& path, const std::string&) { fs::create_directory(path); },
         "it is a directory, not a regular file"},
        {"a FIFO nobody reads", 0700, [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); },
         "it is a FIFO, not a regular file"},
        {"a link in a directory its group may write", 0770,
         [](const std::string& path, const std::string& target) { fs::create_symlink(target, path); },
         "it is a symbolic link, which is not followed in a directory that others may write"},
        {"a dangling link in a directory anyone may write", 01777,
         [](const std::string& path, const std::string& target) {
             fs::remove(target);
             fs::create_symlink(target, path);
         },
         "it is a symbolic link, which is not followed in a directory that others may write"},
        {"a link in the door's own private directory", 0700,
         [](const std::string& path, const std::string& target) { fs::create_symlink(target, path); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::TemporaryDirectory dir("report-kinds");
        const std::string reports = dir.path() + "/reports";
        fs::create_directory(reports);
        const std::string target = dir.path() + "/elsewhere.txt";
        std::ofstream(target) << "untouched\n";
        const std::string path = reports + "/velora-report.log";
        c.make(path, target);
        chmod(reports.c_str(), c.directoryMode);
        SetReportFile(path, "");
        std::string reason;
        const bool written = AppendToReportFile("the report", reason);
        if (c.reason == nullptr) {
            EXPECT_TRUE(written) << reason;
            EXPECT_NE(ReadAll(target).find("untouched\n"), std::string::npos);
            EXPECT_NE(ReadAll(target).find(": the report\n"), std::string::npos);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(reason, c.reason);
            EXPECT_EQ(fs::exists(target) ? ReadAll(target) : "", fs::exists(target) ? "untouched\n" : "");
        }
        chmod(reports.c_str(), 0700);
    }
    SetReportFile("", "");
}

TEST(ReportFile, AFifoWithAReaderIsNotWrittenEither) {
    sim::TemporaryDirectory dir("report-fifo");
    const std::string path = dir.path() + "/velora-report.log";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    SetReportFile(path, "");
    std::string reason;
    EXPECT_FALSE(AppendToReportFile("the report", reason));
    EXPECT_EQ(reason, "it is a FIFO, not a regular file");
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0) << "a byte reached the FIFO";
    close(reader);
    SetReportFile("", "");
}

// A write cut short (here by the file-size limit, as a full disk cuts it) is taken back: the
// file ends with the last whole line, and the next report starts a line of its own.
TEST(ReportFile, AWriteCutShortIsTakenBack) {
    sim::TemporaryDirectory dir("report-short");
    const std::string path = dir.path() + "/velora-report.log";
    SetReportFile(path, "");
    AppendToReportFile("a whole line");
    const std::string before = ReadAll(path);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(before.size() + 20), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        const bool written = AppendToReportFile(std::string(200, 'x'), reason);
        _exit(!written && reason.find("only 20 of the line's") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write was not reported";
    EXPECT_EQ(ReadAll(path), before);
    AppendToReportFile("the next report");
    EXPECT_TRUE(std::regex_match(ReadAll(path), std::regex("[^\n]*: a whole line\n[^\n]*: the next report\n")))
        << ReadAll(path);
    SetReportFile("", "");
}

}  // namespace
}  // namespace host
