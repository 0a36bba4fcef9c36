// Reports to the sysop are never lost: besides standard error and the system log, each lands
// as one whole line in the report file of the door's directory, also where no system logger
// listens and nobody reads the door's standard error; many doors append without mixing lines.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReportFile = "velora-report.log";

// The system-log socket of a logger that has gone: the file is there, nobody listens.
std::string DeadLoggerSocket(const TempDir& dir) {
    const std::string path = dir.PathOf("dead-log.sock");
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    return path;
}

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

// One report line: date, time, the door's process id, the node directory, the text.
std::regex ReportLinePattern(pid_t pid, const std::string& node, const std::string& text) {
    return std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d velora\[)" + std::to_string(pid) + R"(\] node )" +
                      Escaped(node) + ": " + Escaped(text) + "\n");
}

// A node directory without a drop file, and what the door reports for it.
struct EmptyNode {
    EmptyNode(const TempDir& dir, const std::string& name) : path(fs::canonical(dir.path()).string() + "/" + name) {
        fs::create_directories(path);
        report = "Could Not Read DOOR.SYS (file " + path + "/DOOR.SYS, node directory " + path + ")";
    }
    std::string path, report;
};

TEST(ReportFile, StartupFailureWithNoSystemLoggerLandsInTheReportFile) {
    TempDir dir;
    dir.CopyExamples();
    setenv("VELORA_SYSLOG_SOCKET", DeadLoggerSocket(dir).c_str(), 1);
    const EmptyNode node(dir, "node7");

    // Under a socket door nobody reads standard error: the file is where the report stays.
    DoorOnSocket call(dir, {"-n", node.path});
    ASSERT_TRUE(call.door.Started());
    const ExitStatus status = call.door.Wait();
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(call.door.err(), "velora: " + node.report + "\n");
    const std::string reports = dir.Read(kReportFile);
    EXPECT_TRUE(std::regex_match(reports, ReportLinePattern(call.door.pid(), node.path, node.report))) << reports;

    // --check says so, and that the logger does not listen.
    RunResult check = RunBinary({"--check", "velora.cfg"}, dir.path());
    const std::string directory = fs::canonical(dir.path()).string();
    EXPECT_NE(check.out.find("velora --check: reports to the sysop go to standard error, the system log at " +
                             dir.PathOf("dead-log.sock") + " (where no logger listens now) and " + directory + "/" +
                             kReportFile + "\n"),
              std::string::npos)
        << check.out;
}

// Two doors failing at the same moment, with long lines: each line whole, one per door.
TEST(ReportFile, TwoDoorsFailingAtOnceLeaveTwoWholeLines) {
    TempDir dir;
    dir.CopyExamples();
    auto deep = [](char letter) {
        const std::string part(100, letter);
        return part + "/" + part + "/" + part + "/node";
    };
    const std::vector<EmptyNode> nodes = {EmptyNode(dir, deep('a')), EmptyNode(dir, deep('b'))};
    std::vector<std::unique_ptr<Process>> doors;
    for (const EmptyNode& node : nodes) {
        SpawnOptions options;
        options.arguments = {"-l", "none", "-c", "none", "-n", node.path, "velora.cfg"};
        options.directory = dir.path();
        doors.push_back(std::make_unique<Process>(options));
    }
    for (auto& door : doors) EXPECT_EQ(door->Wait().code, 0);
    const std::string reports = dir.Read(kReportFile);
    std::vector<std::string> lines;
    for (size_t start = 0; start < reports.size();) {
        const size_t end = reports.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the file ends inside a line";
        lines.push_back(reports.substr(start, end + 1 - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << reports;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::regex whole = ReportLinePattern(doors[i]->pid(), nodes[i].path, nodes[i].report);
        EXPECT_TRUE(std::regex_match(lines[0], whole) || std::regex_match(lines[1], whole)) << reports;
    }
}

// --report names another file or none; a file that cannot be written changes nothing else; a
// caller's hang-up is reported there too.
TEST(ReportFile, AnotherFileNoneOrAnUnwritableOne) {
    struct Case {
        std::vector<std::string> option;
        const char* file;             // where the line lands; nullptr: nowhere
        const char* whereCheckSays;   // the end of --check's line
    };
    const Case cases[] = {
        {{}, kReportFile, "/velora-report.log\n"},
        {{"-r", "reports/door.txt"}, "reports/door.txt", "/reports/door.txt\n"},
        {{"--report=none"}, nullptr, " and no report file (--report none)\n"},
        {{"-r", "/nonexistent/velora-report.log"}, nullptr,
         " and /nonexistent/velora-report.log (which cannot be written now: No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.empty() ? "default" : c.option.back());
        TempDir dir;
        dir.CopyExamplesForACaller();
        fs::create_directories(dir.PathOf("reports"));
        std::vector<std::string> leading = c.option;
        DoorOnSocket call(dir, leading);
        ASSERT_TRUE(call.pair.ReadUntil("This is Velora")) << call.pair.received;
        call.pair.CloseCallerEnd();
        const ExitStatus status = call.door.Wait();
        EXPECT_EQ(status.code, 0);
        EXPECT_NE(call.door.err().find("velora: Lost Carrier! (port COM1, node directory "), std::string::npos)
            << call.door.err();
        for (const char* name : {kReportFile, "reports/door.txt"}) {
            if (c.file != nullptr && std::string(name) == c.file) {
                const std::string reports = dir.Read(name);
                EXPECT_TRUE(std::regex_match(
                    reports, std::regex(R"(\S+ \S+ velora\[)" + std::to_string(call.door.pid()) +
                                        R"(\]: Lost Carrier! \(port COM1, node directory [^\n]*\)\n)")))
                    << reports;
            } else {
                EXPECT_FALSE(dir.Exists(name)) << name;
            }
        }
        std::vector<std::string> check = {"--check"};
        check.insert(check.end(), c.option.begin(), c.option.end());
        check.push_back("velora.cfg");
        RunResult checked = RunBinary(check, dir.path());
        EXPECT_NE(checked.out.find(c.whereCheckSays), std::string::npos) << checked.out;
        EXPECT_EQ(checked.out.find("velora --check: reports to the sysop go to standard error, the system log at "),
                  0u)
            << checked.out;
    }
}

// The README's example line has the form the door writes.
TEST(ReportFile, ReadmeExampleHasTheFileForm) {
    std::ifstream readme(SourceDir() + "/README.md");
    std::string line, example;
    while (std::getline(readme, line)) {
        if (std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\d .* velora\[)"))) example = line;
    }
    ASSERT_FALSE(example.empty());
    EXPECT_TRUE(std::regex_match(example + "\n", ReportLinePattern(4711, "/srv/bbs/node1/",
                                                                   "Could Not Read DOOR.SYS (file /srv/bbs/node1/DOOR.SYS, "
                                                                   "node directory /srv/bbs/node1)")))
        << example;
}

}  // namespace
}  // namespace e2e
