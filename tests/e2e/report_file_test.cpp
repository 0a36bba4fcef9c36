// Reports to the sysop are never lost: besides standard error and the system log, each lands
// as one whole line in the report file of the door's directory, also where no system logger
// listens and nobody reads the door's standard error; many doors append without mixing lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    EXPECT_TRUE(LeaveDeadSocket(path, SOCK_DGRAM));
    return path;
}

// A system log socket in the directory, named to the doors this test starts.
struct SystemLogSocket {
    explicit SystemLogSocket(const TempDir& dir) : path(dir.PathOf("log.sock")) {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        setenv("VELORA_SYSLOG_SOCKET", path.c_str(), 1);
    }
    ~SystemLogSocket() {
        close(fd);
        setenv("VELORA_SYSLOG_SOCKET", "/nonexistent/velora-test-log", 1);
    }
    // Every message that has come, one after the other.
    std::string Messages() const {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) all.append(buffer, size_t(n)) += '\n';
        return all;
    }
    std::string path;
    int fd = -1;
};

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

// Each notify event appends its name to events.txt.
const std::string kRecordEventNames = "echo $VELORA_EVENT >> events.txt";

// A FIFO or a symbolic link at the report path: the door and its notify command go on as
// ever, nothing is written into the FIFO or through the link, and standard error says why.
TEST(ReportFile, AFifoOrALinkAtTheReportPathHoldsNothingUp) {
    struct Case {
        const char* what;
        bool link;
        bool reader;   // a FIFO someone reads
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO nobody reads", false, false, "it is a FIFO, not a regular file"},
        {"a FIFO that is read", false, true, "it is a FIFO, not a regular file"},
        {"a link in a directory its group may write", true, false,
         "it is a symbolic link, which is not followed in a directory that others may write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.CopyExamplesForACaller("50");
        const std::string path = fs::canonical(dir.path()).string() + "/" + kReportFile;
        int reader = -1;
        if (c.link) {
            dir.Write("target.txt", "untouched\n");
            ASSERT_EQ(symlink(dir.PathOf("target.txt").c_str(), path.c_str()), 0);
            chmod(dir.path().c_str(), 0770);
        } else {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            if (c.reader) reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        }
        DoorOnSocket call(dir, {"--notify", kRecordEventNames});
        ASSERT_TRUE(call.pair.ReadUntil("\r\n\r\n\x1b[0;1;37m")) << call.pair.received;
        call.pair.CloseCallerEnd();   // a lost carrier, which is reported
        const ExitStatus status = call.door.Wait();
        EXPECT_FALSE(status.timedOut);
        EXPECT_EQ(status.code, 0);
        EXPECT_NE(call.door.err().find("velora: the report file " + path + " is not written: " + c.reason + "\n"),
                  std::string::npos)
            << call.door.err();
        EXPECT_TRUE(WaitUntil([&] { return dir.Exists("events.txt") && dir.Read("events.txt") == "start\nend\n"; }))
            << (dir.Exists("events.txt") ? dir.Read("events.txt") : "no events");
        if (c.link) {
            EXPECT_EQ(dir.Read("target.txt"), "untouched\n");
        }
        if (reader >= 0) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << "a byte reached the FIFO";
            close(reader);
        }
        chmod(dir.path().c_str(), 0700);
    }
}

// A command line that a BBS cut short ends with exit 2 and the usage on standard error, which
// the BBS may show nobody; the sysop finds the reason with the command line as it came (its
// length, its control bytes visible) in the report file of the door's directory.
TEST(ReportFile, ACommandLineErrorIsInTheReportFileWithTheArguments) {
    TempDir dir;
    dir.CopyExamples();
    SystemLogSocket systemLog(dir);
    const std::vector<std::string> arguments = {"-l", "none", "-c", "none", "-n", "node\x1b[2J", "--noti"};
    RunResult result = RunBinary(arguments, dir.path());
    EXPECT_EQ(result.status.code, 2);
    EXPECT_NE(result.err.find("velora: unknown option --noti\n"), std::string::npos) << result.err;
    std::string commandLine = BinaryPath();
    for (const std::string& argument : arguments) commandLine += " " + argument;
    const std::string text = "unknown option --noti (the command line as the door received it, " +
                             std::to_string(commandLine.size()) + " characters: " +
                             std::regex_replace(commandLine, std::regex("\x1b"), "^[") + ")";
    ASSERT_TRUE(dir.Exists(kReportFile));
    const std::string reports = dir.Read(kReportFile);
    EXPECT_NE(reports.find("] node " + fs::canonical(dir.path()).string() + "/node^[[2J: " + text + "\n"),
              std::string::npos)
        << reports;
    EXPECT_NE(systemLog.Messages().find(text), std::string::npos);

    // With -q before the fault, standard error stays empty; the report is there all the same.
    std::vector<std::string> quiet = {"-q", "-l", "none", "--noti"};
    RunResult quieted = RunBinary(quiet, dir.path());
    EXPECT_EQ(quieted.status.code, 2);
    EXPECT_EQ(quieted.err, "");
    EXPECT_NE(dir.Read(kReportFile).find("unknown option --noti (the command line as the door received it, "),
              std::string::npos);

    // velora attach and who are typed by hand: their mistakes stay on the terminal.
    TempDir elsewhere;
    EXPECT_EQ(RunBinary({"attach"}, elsewhere.path()).status.code, 2);
    EXPECT_FALSE(elsewhere.Exists(kReportFile));
}

// -q keeps the door's reports off standard error; the report file and the system log still
// have them.
TEST(ReportFile, QuietStderrKeepsReportsOffStandardErrorOnly) {
    TempDir dir;
    dir.CopyExamples();
    const EmptyNode node(dir, "node3");
    SpawnOptions options;
    options.arguments = {"-l", "none", "-c", "none", "-q", "-n", node.path, "velora.cfg"};
    options.directory = dir.path();
    Process door(options);
    EXPECT_EQ(door.Wait().code, 0);
    EXPECT_EQ(door.err(), "");
    EXPECT_TRUE(std::regex_match(dir.Read(kReportFile), ReportLinePattern(door.pid(), node.path, node.report)));
    RunResult check = RunBinary({"--check", "-q", "velora.cfg"}, dir.path());
    EXPECT_EQ(check.out.find("velora --check: reports to the sysop go to the system log at "), 0u) << check.out;
}

// A small file system of its own, mounted for the test where the test may mount one.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& path) : path_(path) {
        fs::create_directories(path);
        mounted_ = mount("velora-test", path.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// On a full disk a report is not written at all: the file ends with its last whole line, and
// the next report, once there is room again, begins a line of its own.
TEST(ReportFile, AFullDiskLeavesNoPartOfALine) {
    TempDir dir;
    dir.CopyExamples();
    SmallDisk disk(dir.PathOf("disk"));
    if (!disk.Mounted()) GTEST_SKIP() << "no permission to mount a small file system";
    const std::string report = dir.PathOf("disk/velora-report.log");
    // Whole lines up to a few bytes short of a block, and the rest of the disk taken.
    const std::string line = std::string(99, '-') + "\n";
    std::string lines;
    while (lines.size() + line.size() < 4096 - 10) lines += line;
    dir.Write("disk/velora-report.log", lines);
    {
        std::ofstream filler(dir.PathOf("disk/filler"), std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    const EmptyNode node(dir, "node9");
    SpawnOptions options;
    options.arguments = {"-l", "none", "-c", "none", "-r", report, "-n", node.path, "velora.cfg"};
    options.directory = dir.path();
    Process door(options);
    EXPECT_EQ(door.Wait().code, 0);
    EXPECT_EQ(dir.Read("disk/velora-report.log"), lines);
    EXPECT_NE(door.err().find("velora: the report file " + report + " is not written: only "), std::string::npos)
        << door.err();

    fs::remove(dir.PathOf("disk/filler"));
    Process again(options);
    EXPECT_EQ(again.Wait().code, 0);
    const std::string after = dir.Read("disk/velora-report.log");
    ASSERT_EQ(after.compare(0, lines.size(), lines), 0);
    EXPECT_TRUE(std::regex_match(after.substr(lines.size()), ReportLinePattern(again.pid(), node.path, node.report)))
        << after.substr(lines.size());
}

// The README's example line has the form the door writes.
TEST(ReportFile, ReadmeExampleHasTheFileForm) {
    std::ifstream readme(SourceDir() + "/README.md");
    std::string line, example;
    while (std::getline(readme, line)) {
        // The example of a call's report (the README also shows a cut command line's).
        if (std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\d .* velora\[.*Could Not Read)"))) example = line;
    }
    ASSERT_FALSE(example.empty());
    EXPECT_TRUE(std::regex_match(example + "\n", ReportLinePattern(4711, "/srv/bbs/node1/",
                                                                   "Could Not Read DOOR.SYS (file /srv/bbs/node1/DOOR.SYS, "
                                                                   "node directory /srv/bbs/node1)")))
        << example;
}

}  // namespace
}  // namespace e2e
