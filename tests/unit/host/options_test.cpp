// The command line: options first, then the door's command-line tail.
#include "host/options.h"

#include <gtest/gtest.h>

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

TEST(Options, ValuesInBothForms) {
    Options options = Parse({"--console=none", "--digiboard", "c800:2A0", "--line=stdio", "--telnet", "x"});
    EXPECT_EQ(options.console.kind, ConsoleSpec::Kind::None);
    EXPECT_EQ(options.digiWindowSegment, 0xC800);
    EXPECT_EQ(options.digiIoPort, 0x2A0);
    EXPECT_EQ(options.line.kind, LineSpec::Kind::Stdio);
    EXPECT_TRUE(options.line.telnet);
    EXPECT_EQ(options.commandTail, "x");
}

TEST(Options, TelnetMayComeBeforeTheLine) {
    Options options = Parse({"--telnet", "--line", "fd:3", "x"});
    EXPECT_EQ(options.line.kind, LineSpec::Kind::Fd);
    EXPECT_EQ(options.line.fd, 3);
    EXPECT_TRUE(options.line.telnet);
}

TEST(Options, ConsoleDevicePath) {
    Options options = Parse({"--console", "/dev/pts/7", "x"});
    EXPECT_EQ(options.console.kind, ConsoleSpec::Kind::Path);
    EXPECT_EQ(options.console.path, "/dev/pts/7");
}

TEST(Options, HelpAndVersionWinOverEverythingAfter) {
    EXPECT_EQ(Parse({"--help", "--bogus"}).action, Options::Action::Help);
    EXPECT_EQ(Parse({"--line", "none", "--version"}).action, Options::Action::Version);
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

TEST(Options, UsageNamesCheckAndNodeDirectory) {
    const std::string usage = UsageText();
    EXPECT_NE(usage.find("velora --check [--node-dir DIR] CONFIG-PATH"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--node-dir DIR"), std::string::npos) << usage;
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
