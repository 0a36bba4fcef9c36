// The report file: one whole line per report, its control bytes visible, appended to a regular
// file and to nothing else.
#include "host/system/report_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/temporary_directory.h"

namespace host {
namespace {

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

    // A directory, or a FIFO nobody reads, at the path: nothing is written and nothing waits.
    const std::string directory = dir.path() + "/a-directory";
    std::filesystem::create_directory(directory);
    SetReportFile(directory, "");
    AppendToReportFile("lost");
    const std::string fifo = dir.path() + "/a-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SetReportFile(fifo, "");
    AppendToReportFile("lost");
    SetReportFile(dir.path() + "/no/such/directory/velora-report.log", "");
    AppendToReportFile("lost");

    // No report file: nothing at all.
    SetReportFile("", "");
    EXPECT_EQ(ReportFilePath(), "");
    AppendToReportFile("lost");
    EXPECT_EQ(ReadAll(path), text);
}

}  // namespace
}  // namespace host
