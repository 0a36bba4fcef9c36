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
