// The command line: options first, then the door's command-line tail.
#include "host/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace host {
namespace {

Options Parse(const std::vector<std::string>& arguments) {
    Options options;
    std::string error;
    EXPECT_TRUE(ParseOptions(arguments, options, error)) << error;
    return options;
}

TEST(Options, DefaultsWithOnlyAConfigurationPath) {
    Options options = Parse({"velora.cfg"});
    EXPECT_EQ(options.action, Options::Action::Run);
    EXPECT_EQ(options.commandTail, "velora.cfg");
    EXPECT_EQ(options.line.kind, LineSpec::Kind::Default);
    EXPECT_EQ(options.console.kind, ConsoleSpec::Kind::Auto);
    EXPECT_EQ(options.digiWindowSegment, 0xD000);
    EXPECT_EQ(options.digiIoPort, 0x320);
}

TEST(Options, TailIsTheRestJoinedWithSingleBlanks) {
    struct Row {
        std::vector<std::string> arguments;
        std::string tail;
    };
    const Row rows[] = {
        {{}, ""},
        {{"a", "b", "c"}, "a b c"},
        {{"--console", "none", "my", "door.cfg"}, "my door.cfg"},
        // Once the tail has begun nothing is an option any more.
        {{"door.cfg", "--line", "none"}, "door.cfg --line none"},
        {{"--", "--odd.cfg"}, "--odd.cfg"},
        {{"-"}, "-"},
    };
    for (const Row& row : rows) EXPECT_EQ(Parse(row.arguments).commandTail, row.tail);
}

// Every option in its short and its long forms gives the same options: one row per meaning,
// each spelling of it a column.
TEST(Options, ShortAndLongFormsAlike) {
    struct Row {
        std::vector<std::vector<std::string>> spellings;
        std::function<void(const Options&)> expect;
    };
    const Row rows[] = {
        {{{"-l", "stdio"}, {"-lstdio"}, {"--line", "stdio"}, {"--line=stdio"}},
         [](const Options& o) { EXPECT_EQ(o.line.kind, LineSpec::Kind::Stdio); }},
        {{{"-c", "none"}, {"-cnone"}, {"--console", "none"}, {"--console=none"}},
         [](const Options& o) { EXPECT_EQ(o.console.kind, ConsoleSpec::Kind::None); }},
        {{{"-t", "-l", "fd:3"}, {"-tl", "fd:3"}, {"-tlfd:3"}, {"--telnet", "--line", "fd:3"}, {"--line=fd:3", "-t"}},
         [](const Options& o) {
             EXPECT_EQ(o.line.kind, LineSpec::Kind::Fd);
             EXPECT_EQ(o.line.fd, 3);
             EXPECT_TRUE(o.line.telnet);
         }},
        {{{"-d", "c800:2A0"}, {"-dc800:2A0"}, {"--digiboard", "c800:2A0"}, {"--digiboard=c800:2A0"}},
         [](const Options& o) {
             EXPECT_EQ(o.digiWindowSegment, 0xC800);
             EXPECT_EQ(o.digiIoPort, 0x2A0);
         }},
        {{{"-n", "/srv/bbs/node1/"}, {"-n/srv/bbs/node1/"}, {"--node-dir", "/srv/bbs/node1/"},
          {"--node-dir=/srv/bbs/node1/"}},
         [](const Options& o) { EXPECT_EQ(o.nodeDirectory, "/srv/bbs/node1/"); }},
        {{{"-o", "/run/velora.sock"}, {"--operator", "/run/velora.sock"}, {"--operator=/run/velora.sock"}},
         [](const Options& o) { EXPECT_EQ(o.operatorSocket, "/run/velora.sock"); }},
        {{{"-r", "reports.txt"}, {"-rreports.txt"}, {"--report", "reports.txt"}, {"--report=reports.txt"}},
         [](const Options& o) { EXPECT_EQ(o.reportFile, "reports.txt"); }},
        {{{"-r", "none"}, {"--report=none"}}, [](const Options& o) { EXPECT_EQ(o.reportFile, ""); }},
        {{{}}, [](const Options& o) {
             EXPECT_EQ(o.reportFile, kDefaultReportFile);
             EXPECT_FALSE(o.quietStderr);
         }},
        {{{"-q"}, {"--quiet-stderr"}, {"-qt", "-l", "stdio"}}, [](const Options& o) { EXPECT_TRUE(o.quietStderr); }},
        {{{"--check"}}, [](const Options& o) { EXPECT_EQ(o.action, Options::Action::Check); }},
        // Help and version win over everything after them, a bad option included.
        {{{"-h", "--bogus"}, {"--help", "-x"}, {"-th"}, {"-l", "none", "-h"}},
         [](const Options& o) { EXPECT_EQ(o.action, Options::Action::Help); }},
        {{{"-V"}, {"--version"}, {"-l", "none", "-V", "-x"}},
         [](const Options& o) { EXPECT_EQ(o.action, Options::Action::Version); }},
    };
    for (const Row& row : rows) {
        for (std::vector<std::string> arguments : row.spellings) {
            SCOPED_TRACE(::testing::PrintToString(arguments));
            arguments.push_back("velora.cfg");
            const Options options = Parse(arguments);
            row.expect(options);
            if (options.action == Options::Action::Run || options.action == Options::Action::Check) {
                EXPECT_EQ(options.commandTail, "velora.cfg");
            }
        }
    }
}

// A relative operator socket beside --node-dir is in the node directory, so that a BBS's short
// command-line field holds "-n %N -o velora.sock".
TEST(Options, RelativeOperatorSocketIsInTheNodeDirectory) {
    struct Row {
        std::vector<std::string> arguments;
        std::string socket;
    };
    const Row rows[] = {
        {{"-n", "/srv/bbs/node1/", "-o", "velora.sock"}, "/srv/bbs/node1/velora.sock"},
        {{"-o", "velora.sock", "-n", "/srv/bbs/node1"}, "/srv/bbs/node1/velora.sock"},
        {{"-n", "nodes/2", "-o", "sub/op.sock"}, "nodes/2/sub/op.sock"},
        {{"-n", "/srv/bbs/node1", "-o", "/run/velora/node1.sock"}, "/run/velora/node1.sock"},
        // Without a node directory a relative path stays relative to the door's directory.
        {{"-o", "velora.sock"}, "velora.sock"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = row.arguments;
        arguments.push_back("velora.cfg");
        EXPECT_EQ(Parse(arguments).operatorSocket, row.socket) << ::testing::PrintToString(row.arguments);
    }
    // attach takes its path as it stands.
    EXPECT_EQ(Parse({"attach", "velora.sock"}).operatorSocket, "velora.sock");
}

TEST(Options, ConsoleDevicePath) {
    Options options = Parse({"--console", "/dev/pts/7", "x"});
    EXPECT_EQ(options.console.kind, ConsoleSpec::Kind::Path);
    EXPECT_EQ(options.console.path, "/dev/pts/7");
}

TEST(Options, CheckAndNodeDirectoryInEitherOrder) {
    struct Row {
        std::vector<std::string> arguments;
        Options::Action action;
        std::string nodeDirectory;
        std::string tail;
    };
    const Row rows[] = {
        {{"--check", "velora.cfg"}, Options::Action::Check, "", "velora.cfg"},
        {{"--check", "--node-dir", "/srv/bbs/node1/", "velora.cfg"}, Options::Action::Check, "/srv/bbs/node1/",
         "velora.cfg"},
        {{"--node-dir=node2", "--check", "velora.cfg"}, Options::Action::Check, "node2", "velora.cfg"},
        // A BBS's node directory runs the door as well as the check.
        {{"--line", "stdio", "--console", "none", "--node-dir", "/srv/bbs/node3", "velora.cfg"},
         Options::Action::Run, "/srv/bbs/node3", "velora.cfg"},
        // The last --node-dir counts, as a wrapper script may add its own.
        {{"--node-dir", "a", "--node-dir", "b", "x"}, Options::Action::Run, "b", "x"},
        // After the tail has begun, --check is the configuration's path, not the option.
        {{"velora.cfg", "--check"}, Options::Action::Run, "", "velora.cfg --check"},
    };
    for (const Row& row : rows) {
        const Options options = Parse(row.arguments);
        EXPECT_EQ(options.action, row.action) << row.tail;
        EXPECT_EQ(options.nodeDirectory, row.nodeDirectory) << row.tail;
        EXPECT_EQ(options.commandTail, row.tail);
    }
}

// The usage names every option in both forms, the check's own line (with --line, which
// decides what a COM0: drop file makes), and fits an 80-column terminal.
TEST(Options, UsageNamesEveryOptionAndFitsEightyColumns) {
    const std::string usage = UsageText();
    EXPECT_NE(usage.find("velora --check [-l SPEC] [-n DIR] [-r FILE] CONFIG-PATH\n"), std::string::npos) << usage;
    for (const char* option : {"-l, --line SPEC", "-c, --console SPEC", "-t, --telnet", "-d, --digiboard SEG:PORT",
                               "-n, --node-dir DIR", "-o, --operator PATH", "-r, --report FILE", "-q, --quiet-stderr", "    --check",
                               "-h, --help", "-V, --version", "velora-report.log", "attach PATH"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    size_t start = 0;
    while (start < usage.size()) {
        const size_t end = usage.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
    // The short usage is the synopsis alone.
    const std::string synopsis = usage.substr(0, usage.find("\n\n") + 1);
    EXPECT_EQ(ShortUsageText(), synopsis + "(velora --help tells more)\n");
}

TEST(Options, ErrorsAreOneLineEach) {
    const std::vector<std::vector<std::string>> rows = {
        {"--bogus", "x"},
        {"-x", "x"},
        {"--console"},
        {"--console", "", "x"},
        {"--digiboard", "D000", "x"},
        {"--digiboard", "G000:320", "x"},
        {"--digiboard", "10000:320", "x"},
        {"--digiboard", "D000:", "x"},
        {"--line", "bogus:1", "x"},
        {"--line"},
        {"--telnet", "--line", "tty:/dev/ttyS0", "x"},
        {"--telnet", "x"},
        {"--node-dir"},
        {"--node-dir", "", "x"},
        {"--node-dir=", "x"},
        {"--check", "--node-dir"},
        {"-n"},
        {"-n", "", "x"},
        {"-l", "bogus", "x"},
        {"-tq", "x"},
        {"--telnet=yes", "-l", "stdio", "x"},
        {"--lin", "stdio", "x"},
        {"-o", "", "x"},
        {"--report", "", "x"},
        {"-r"},
    };
    for (const auto& arguments : rows) {
        Options options;
        std::string error;
        EXPECT_FALSE(ParseOptions(arguments, options, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace host
