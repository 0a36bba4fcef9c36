// The sysop's kit: --node-dir and --check on the command line of a whole run, make install and
// what it installs, and the README, whose shell commands and BBS command lines are run here as
// a sysop would run them (paths under /usr/local and /srv moved into scratch directories).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/kit_support.h"

namespace e2e {
namespace {

using namespace kit;
namespace fs = std::filesystem;

const std::string kCyan = "\x1b[0;1;36m";
const std::string kGreen = "\x1b[0;1;32m";
const std::string kWhite = "\x1b[0;1;37m";
const std::string kIntroduction = kCyan + "Hi,  This is Velora... *<{:-)";
// The greeting is typed; the caller's white after two line breaks means the persona listens.
const std::string kGreetingDone = "\r\n\r\n" + kWhite;

// The bundled DOOR.SYS for a remote caller on COM1 with the given name (line 10).
std::string RemoteDropFile(const std::string& callerName) {
    std::vector<std::string> lines = SplitLines(ReadText(fs::path(SourceDir()) / "examples" / "DOOR.SYS"));
    lines.at(0) = "COM1:";
    lines.at(9) = callerName;
    lines.at(19) = "GR";
    return JoinCrLf(lines);
}

// The persona has answered the line sent at offset from: green for the answer, then the
// caller's white on a line of its own.
Condition AnswerAfter(size_t from) {
    return [from](const std::string& buffer) {
        const size_t green = buffer.find(kGreen, from);
        return green != std::string::npos && buffer.find(kWhite + "\r\n", green) != std::string::npos;
    };
}


// The greeting as the caller saw it: the green text before the first kGreetingDone.
std::string GreetingOf(const std::string& received) {
    const size_t done = received.find(kGreetingDone);
    if (done == std::string::npos) return "";
    const size_t green = received.rfind(kGreen, done);
    if (green == std::string::npos) return "";
    return e2e::Typed(received.substr(green + kGreen.size(), done - green - kGreen.size()));
}

// --check's first line: where reports go, for a door in directory (the tests' system log is a
// socket where nobody listens).
std::string ReportsLine(const std::string& directory) {
    return "velora --check: reports to the sysop go to standard error, the system log at " +
           std::string(getenv("VELORA_SYSLOG_SOCKET")) + " (where no logger listens now) and " +
           fs::canonical(directory).string() + "/velora-report.log\n";
}

// The one shell block of the README that holds the text.
std::string ShellBlockWith(const std::string& text) {
    std::string found;
    for (const Block& block : ReadmeBlocks()) {
        if (block.info == "sh" && block.text.find(text) != std::string::npos) {
            EXPECT_TRUE(found.empty()) << "two README shell blocks hold " << text;
            found = block.text;
        }
    }
    EXPECT_FALSE(found.empty()) << "no README shell block holds " << text;
    return found;
}

// --- a caller on a socket pair and the door it talks to ---

struct DoorOnSocket {
    SocketPair pair;
    std::unique_ptr<Child> door;
    std::string received;

    DoorOnSocket(std::vector<std::string> argv, const std::string& directory,
                 const std::map<std::string, std::string>& environment = {}) {
        ChildOptions options;
        options.argv = std::move(argv);
        options.directory = directory;
        options.environment = environment;
        options.inheritFd = pair.door;
        options.inheritAs = 5;
        door = std::make_unique<Child>(options);
        pair.CloseDoorEnd();
    }
    bool Read(const Condition& done) { return ReadUntil(pair.caller, received, done); }
    void Send(const std::string& bytes) { pair.Send(bytes); }
};

// ---------------------------------------------------------------------------------------------

// One configuration whose line 1 leads nowhere serves two nodes at once: each run takes its
// caller from its own --node-dir, and both calls land in the one log of the working directory.
TEST(KitNodeDir, TwoNodesShareOneConfigurationAndTheLog) {
    TempDir root;
    const fs::path doorDir = fs::path(root.path()) / "door";
    CopyDirectoryFiles(fs::path(SourceDir()) / "examples", doorDir);
    fs::remove(doorDir / "DOOR.SYS");
    std::vector<std::string> config = SplitLines(ReadText(doorDir / "velora.cfg"));
    config.at(0) = "/no/such/bbs/node";
    WriteText(doorDir / "velora.cfg", JoinCrLf(config));
    // A first group that answers with the caller's first name.
    WriteText(doorDir / "keyword1.txt",
              "WHO AM I\r\n -\r\n -\r\n You are @f, of course!\r\n" + ReadText(doorDir / "keyword1.txt"));

    struct Node {
        std::string directory, dropFileName, callerName, firstName;
    };
    // Node 1 as a BBS names it with a trailing slash; node 2's drop file is in lower case.
    const Node nodes[] = {
        {root.path() + "/bbs/node1/", "DOOR.SYS", "ALICE COOPER", "Alice"},
        {root.path() + "/bbs/node2", "door.sys", "BOB DYLAN", "Bob"},
    };
    std::vector<std::unique_ptr<DoorOnSocket>> calls;
    for (const Node& node : nodes) {
        WriteText(fs::path(node.directory) / node.dropFileName, RemoteDropFile(node.callerName));
        calls.push_back(std::make_unique<DoorOnSocket>(
            std::vector<std::string>{BinaryPath(), "--line", "fd:5", "--console", "none", "--node-dir",
                                     node.directory, "velora.cfg"},
            doorDir.string()));
        ASSERT_TRUE(calls.back()->door->Started());
    }
    std::vector<size_t> sentAt;
    for (size_t i = 0; i < calls.size(); ++i) {
        ASSERT_TRUE(calls[i]->Read(Holds(kGreetingDone))) << calls[i]->received;
        EXPECT_NE(calls[i]->received.find(kIntroduction), std::string::npos) << calls[i]->received;
        // A greeting that names a caller names this node's caller.
        const std::string greeting = GreetingOf(calls[i]->received);
        EXPECT_EQ(greeting.find(nodes[1 - i].firstName), std::string::npos) << greeting;
        sentAt.push_back(calls[i]->received.size());
        calls[i]->Send("who am i?\r\r");
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        ASSERT_TRUE(calls[i]->Read(AnswerAfter(sentAt[i]))) << calls[i]->received;
        calls[i]->Send("bye\r\r");
    }
    for (auto& call : calls) {
        ASSERT_TRUE(call->Read(Holds("Returning to The Velvet Lounge BBS"))) << call->received;
        const ExitStatus status = call->door->Wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0) << call->door->err();
    }

    const std::string log = ReadText(doorDir / "velora.log");
    for (const Node& node : nodes) {
        EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d )" + node.callerName +
                                                      "\r\n")))
            << log;
        EXPECT_NE(log.find("You are " + node.firstName + ", of course!\r\n"), std::string::npos) << log;
    }
    EXPECT_EQ(Occurrences(log, "Sysop has exited chat.\r\n"), 2) << log;
}

// A node directory without DOOR.SYS is named by --check and stops the run in its orderly way.
TEST(KitNodeDir, NodeWithoutDropFileIsReportedByCheckAndRun) {
    TempDir dir;
    dir.CopyExamples();
    const std::string empty = dir.path() + "/node9";
    fs::create_directories(empty);
    RunResult check = RunBinary({"--check", "--node-dir", empty, "velora.cfg"}, dir.path());
    EXPECT_EQ(check.status.code, 1) << check.out;
    EXPECT_NE(check.out.find("node9/DOOR.SYS: "), std::string::npos) << check.out;
    RunResult run = RunBinary({"--line", "none", "--console", "none", "--node-dir", empty, "velora.cfg"}, dir.path());
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 0);
    EXPECT_NE(run.err.find("Could Not Read DOOR.SYS"), std::string::npos) << run.err;
}

// What make install puts in place runs: the installed binary on the installed examples, --check
// on them, and the manual page.
class KitInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("make")) GTEST_SKIP() << "make is not installed";
        const std::string failure = InstallFiles(dest_.path(), "/usr");
        ASSERT_EQ(failure, "");
    }
    std::string Installed(const std::string& path) const { return dest_.path() + "/usr/" + path; }

    TempDir dest_;
};

TEST_F(KitInstall, PutsTheBinaryManualPageAndExamplesInPlace) {
    struct stat info {};
    ASSERT_EQ(stat(Installed("bin/velora").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    EXPECT_TRUE(fs::is_regular_file(Installed("share/man/man1/velora.1")));
    for (const auto& entry : fs::directory_iterator(fs::path(SourceDir()) / "examples")) {
        if (!entry.is_regular_file()) continue;
        const fs::path copy = fs::path(Installed("share/velora")) / entry.path().filename();
        EXPECT_EQ(ReadText(copy), ReadText(entry.path())) << copy;
        // The wrapper scripts are installed executable, the data files not.
        const std::set<std::string> scripts = {"velora-door", "velora-envy"};
        struct stat mode {};
        ASSERT_EQ(stat(copy.c_str(), &mode), 0) << copy;
        EXPECT_EQ(mode.st_mode & 07777, scripts.count(entry.path().filename().string()) ? 0755u : 0644u) << copy;
    }
    // The service units and their guest drop file go with the documentation, not among the
    // door directory's files.
    for (const auto& entry : fs::directory_iterator(fs::path(SourceDir()) / "examples" / "systemd")) {
        const fs::path copy = fs::path(Installed("share/doc/velora/systemd")) / entry.path().filename();
        EXPECT_EQ(ReadText(copy), ReadText(entry.path())) << copy;
        EXPECT_FALSE(fs::exists(fs::path(Installed("share/velora")) / entry.path().filename())) << copy;
    }
    EXPECT_FALSE(fs::exists(Installed("share/velora/systemd")));
}

ShellResult Uninstall(const std::string& destdir) {
    return RunShell("make -s -C " + ShellQuote(SourceDir()) + " uninstall DESTDIR=" + ShellQuote(destdir) +
                        " PREFIX=/usr",
                    "/");
}

// make uninstall takes away every file install put in place, and the directories install made
// once they are empty; a file of the sysop's own beside them stays, and so does its directory.
TEST_F(KitInstall, UninstallRemovesWhatInstallPutInPlace) {
    WriteText(Installed("bin/other"), "the sysop's own");
    ShellResult result = Uninstall(dest_.path());
    ASSERT_EQ(result.status.code, 0) << result.out << result.err;
    EXPECT_FALSE(fs::exists(Installed("bin/velora")));
    for (const char* made : {"share/velora", "share/doc/velora/systemd", "share/doc", "share/man/man1", "share/man",
                             "share"}) {
        EXPECT_FALSE(fs::exists(Installed(made))) << made;
    }
    EXPECT_TRUE(fs::exists(Installed("bin/other")));
}

// A directory that was there before install stays after uninstall, empty or not, and so do the
// directories above it; installing twice forgets none of the directories the first install made.
TEST(KitUninstall, KeepsDirectoriesThatWereThereBefore) {
    if (!HaveProgram("make")) GTEST_SKIP() << "make is not installed";
    TempDir dest;
    fs::create_directories(dest.path() + "/usr/share/man/man1");
    ASSERT_EQ(InstallFiles(dest.path(), "/usr"), "");
    ASSERT_EQ(InstallFiles(dest.path(), "/usr"), "");
    ShellResult result = Uninstall(dest.path());
    ASSERT_EQ(result.status.code, 0) << result.out << result.err;
    EXPECT_TRUE(fs::is_directory(dest.path() + "/usr/share/man/man1"));
    EXPECT_FALSE(fs::exists(dest.path() + "/usr/share/man/man1/velora.1"));
    EXPECT_FALSE(fs::exists(dest.path() + "/usr/share/velora"));
    EXPECT_FALSE(fs::exists(dest.path() + "/usr/bin"));
}

TEST_F(KitInstall, InstalledDoorTalksToACallerOnTheInstalledExample) {
    TempDir work;
    CopyDirectoryFiles(Installed("share/velora"), work.path());
    std::vector<std::string> drop = SplitLines(work.Read("DOOR.SYS"));
    drop.at(0) = "COM1:";
    work.Write("DOOR.SYS", JoinCrLf(drop));

    DoorOnSocket call({Installed("bin/velora"), "--line", "fd:5", "--console", "none", "velora.cfg"}, work.path());
    ASSERT_TRUE(call.door->Started());
    ASSERT_TRUE(call.Read(Holds(kGreetingDone))) << call.received;
    EXPECT_NE(call.received.find(kIntroduction), std::string::npos);
    call.Send("bye\r\r");
    ASSERT_TRUE(call.Read(Holds("Returning to The Velvet Lounge BBS"))) << call.received;
    const ExitStatus status = call.door->Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    const std::string log = work.Read("velora.log");
    EXPECT_NE(log.find("JOHN SMITH\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Sysop has exited chat.\r\n"), std::string::npos) << log;
}

TEST_F(KitInstall, CheckFindsNothingInTheExamplesAndNamesTheLineOfABrokenKeywordFile) {
    TempDir work;
    CopyDirectoryFiles(Installed("share/velora"), work.path());
    ChildOptions options;
    options.argv = {Installed("bin/velora"), "--check", "velora.cfg"};
    options.directory = work.path();
    {
        Child check(options);
        const ExitStatus status = check.Wait();
        EXPECT_EQ(status.code, 0) << check.out();
        EXPECT_EQ(check.out(),
                  ReportsLine(work.path()) +
                  "velora --check: DOOR.SYS line 1 gives port 0: a local session on the local screen and keyboard, "
                  "nobody on a line (with --line naming the caller's line it would be a call on that line, as on "
                  "COM1)\nvelora --check: no findings\n");
    }
    // The last group has a single answer line and runs to the end of the file.
    work.Write("keyword1.txt", "HELLO\r\n one\r\n two\r\n three\r\nGOODBYE\r\n only\r\n");
    Child check(options);
    const ExitStatus status = check.Wait();
    EXPECT_EQ(status.code, 1) << check.out();
    EXPECT_NE(check.out().find("keyword1.txt:6: "), std::string::npos) << check.out();
    EXPECT_EQ(check.out().find("keyword1.txt:1: "), std::string::npos) << check.out();
    EXPECT_TRUE(std::regex_search(check.out(), std::regex(R"(\nvelora --check: \d+ findings?\n$)"))) << check.out();
}

TEST_F(KitInstall, ManualPageRendersWithoutWarnings) {
    if (!HaveProgram("man")) GTEST_SKIP() << "man is not installed";
    ChildOptions options;
    options.argv = {"/bin/sh", "-c", "exec man --warnings -l " + ShellQuote(Installed("share/man/man1/velora.1"))};
    options.environment = {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}, {"LC_ALL", "C"}};
    Child man(options);
    const ExitStatus status = man.Wait();
    EXPECT_EQ(status.code, 0) << man.err();
    EXPECT_EQ(man.err(), "");
    EXPECT_NE(man.out().find("velora --check"), std::string::npos) << man.out();
    EXPECT_NE(man.out().find("--node-dir"), std::string::npos) << man.out();
}

// Every shell block of the README is run by a test of this file, or, where running it here
// would be too heavy or recursive (the dependency script, the demo, the tests), names a
// Makefile target (through ./velora-build or make) or an executable script that exists.
TEST(KitReadme, EveryShellBlockIsRunHereOrNamesWhatExists) {
    struct Claim {
        const char* key;
        const char* coveredBy;   // empty: checked right here
    };
    const Claim claims[] = {
        {"./velora-build demo", ""},
        {"./velora-build test", ""},
        {"./velora-build program", ""},
        {"apt install ./build-deb/", "Package (tests/e2e/package_test.cpp)"},
        {"systemctl enable --now velora-telnet.socket", "TelnetService (tests/e2e/telnet_service_test.cpp)"},
        {"systemctl disable --now velora-telnet.socket", "TelnetService (tests/e2e/telnet_service_test.cpp)"},
        {"./velora-build install", "KitInstallFlow (tests/e2e/install_flow_test.cpp), KitInstall (install-files)"},
        {"velora --line listen:", "KitReadme.TryingItAsACallerOverTelnet"},
        {"telnet 127.0.0.1", "KitReadme.TryingItAsACallerOverTelnet"},
        {"mkdir -p /srv/velora", "KitReadme.DoorDirectoryCheckAndEveryBbsCommandLine"},
        {"runuser -u bbs -- velora --check", "KitReadme.DoorDirectoryCheckAndEveryBbsCommandLine"},
        {"velora --check --node-dir", "KitReadme.DoorDirectoryCheckAndEveryBbsCommandLine"},
        {"--node-dir node1 --operator velora.sock", "KitReadme.HeadlessDoorWatchedWithAttach"},
        {"velora attach ~/velora-node/", "KitReadme.HeadlessDoorWatchedWithAttach"},
        {"velora attach /srv/bbs/", "Attached (tests/e2e/attach_test.cpp)"},
        {"notify-send", "Notify (tests/e2e/notify_test.cpp: the variables the script uses)"},
        {"curl -fsS", "Notify (tests/e2e/notify_test.cpp: the variables the script uses)"},
    };
    const std::string makefile = ReadText(fs::path(SourceDir()) / "Makefile");
    std::set<std::string> used;
    int shellBlocks = 0;
    for (const Block& block : ReadmeBlocks()) {
        if (block.info != "sh") {
            // The other blocks are the BBS command lines and the keyword example, run below.
            EXPECT_TRUE(block.info == "text" || block.info == "hjson" || block.info == "toml")
                << block.info << ":\n" << block.text;
            continue;
        }
        ++shellBlocks;
        std::vector<const Claim*> matching;
        for (const Claim& claim : claims) {
            if (block.text.find(claim.key) != std::string::npos) matching.push_back(&claim);
        }
        ASSERT_EQ(matching.size(), 1u) << "README shell block not covered exactly once:\n" << block.text;
        used.insert(matching[0]->key);
        const std::vector<std::string> lines = SplitLines(block.text);
        const std::string& command = lines.at(0);
        std::smatch made;
        if (std::regex_match(command, made, std::regex(R"((?:make|\./velora-build) ([a-z-]+))"))) {
            ASSERT_EQ(lines.size(), 1u) << block.text;
            const std::string target = made[1];
            EXPECT_TRUE(std::regex_search(makefile, std::regex("(^|\n)" + target + ":")))
                << "no Makefile target " << target;
            EXPECT_TRUE(std::regex_search(makefile, std::regex("\\.PHONY:[^\n]* " + target + "( |\n)")))
                << target;
        } else if (!*matching[0]->coveredBy) {
            ASSERT_EQ(lines.size(), 1u) << block.text;
            const fs::path script = fs::path(SourceDir()) / command;
            EXPECT_EQ(access(script.c_str(), X_OK), 0) << command << " is not an executable script";
        }
    }
    EXPECT_GT(shellBlocks, 0);
    // make install ends in the install-files step that KitInstall runs, after a build without
    // tests where it builds (KitInstallFlow runs the whole of it).
    EXPECT_TRUE(std::regex_search(
        makefile,
        std::regex("\ninstall:\n(\t[^\n]*\n)*\t@\\$\\(MAKE\\) --no-print-directory install-files BUILD=\\$\\(BUILD_DEMO\\)\n")));
    for (const Claim& claim : claims) EXPECT_TRUE(used.count(claim.key)) << "the README lost: " << claim.key;
    // The quick start comes first and is the two commands; each installs what is missing first,
    // make included, and make demo and make test do the same.
    const std::string readme = ReadText(fs::path(SourceDir()) / "README.md");
    const size_t demo = readme.find("```sh\n./velora-build demo\n```");
    const size_t test = readme.find("```sh\n./velora-build test\n```");
    ASSERT_NE(demo, std::string::npos);
    EXPECT_LT(demo, test);
    EXPECT_EQ(readme.find("```", 0), demo);
    EXPECT_TRUE(std::regex_search(makefile, std::regex("\ndemo:\n\tscripts/install-deps.sh build\n")));
    EXPECT_TRUE(std::regex_search(makefile, std::regex("\ntest:\n\tscripts/install-deps.sh\n")));
    EXPECT_EQ(access((fs::path(SourceDir()) / "scripts/install-deps.sh").c_str(), X_OK), 0);
    EXPECT_EQ(access((fs::path(SourceDir()) / "velora-build").c_str(), X_OK), 0);
    const std::string build = ReadText(fs::path(SourceDir()) / "velora-build");
    EXPECT_TRUE(std::regex_search(build, std::regex(R"(\n  scripts/install-deps.sh "\$deps"\n(.*\n)*exec make "\$@"\n)")))
        << build;
    // make clean removes every build directory the Makefile names.
    std::smatch clean;
    ASSERT_TRUE(std::regex_search(makefile, clean, std::regex("\nclean:\n\trm -rf ([^\n]*)\n")));
    const std::regex buildDir("\n(BUILD[A-Z_]*) +\\?=");
    for (auto it = std::sregex_iterator(makefile.begin(), makefile.end(), buildDir); it != std::sregex_iterator(); ++it) {
        EXPECT_NE(clean[1].str().find("$(" + (*it)[1].str() + ")"), std::string::npos) << (*it)[1].str();
    }
}

// The README's way to be the caller: its commands, with the installed tree under a scratch
// DESTDIR, a scratch home and a free port, and Debian's telnet as the client.
TEST(KitReadme, TryingItAsACallerOverTelnet) {
    if (!HaveProgram("make")) GTEST_SKIP() << "make is not installed";
    if (!HaveProgram("telnet")) GTEST_SKIP() << "telnet is not installed";
    TempDir dest, home;
    ASSERT_EQ(InstallFiles(dest.path(), "/usr/local"), "");
    const std::string port = std::to_string(FreeLoopbackPort());
    const Substitutions paths = {{"/usr/local/", dest.path() + "/usr/local/"}, {"2323", port}};
    const std::map<std::string, std::string> environment = {
        {"HOME", home.path()}, {"PATH", dest.path() + "/usr/local/bin:" + std::string(getenv("PATH"))}};

    ChildOptions doorShell;
    doorShell.argv = {"/bin/sh", "-ec", Substitute(ShellBlockWith("velora --line listen:"), paths)};
    doorShell.directory = home.path();
    doorShell.environment = environment;
    Child door(doorShell);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(door.ReadErr(Holds("velora: waiting for a telnet caller on 127.0.0.1:" + port + "\n"))) << door.err();

    ChildOptions telnetShell;
    telnetShell.argv = {"/bin/sh", "-ec", Substitute(ShellBlockWith("telnet 127.0.0.1"), paths)};
    telnetShell.environment = environment;
    telnetShell.stdinPipe = true;
    Child telnet(telnetShell);
    ASSERT_TRUE(telnet.ReadOut(Holds(kGreetingDone))) << telnet.out();
    EXPECT_NE(telnet.out().find(kIntroduction), std::string::npos) << telnet.out();
    EXPECT_NE(GreetingOf(telnet.out()), "");
    telnet.Send("bye\r\r\n");
    ASSERT_TRUE(telnet.ReadOut(Holds("Returning to The Velvet Lounge BBS"))) << telnet.out();

    const ExitStatus doorStatus = door.Wait();
    EXPECT_TRUE(doorStatus.exited);
    EXPECT_EQ(doorStatus.code, 0) << door.err();
    telnet.CloseInput();
    EXPECT_FALSE(telnet.Wait().timedOut);
    const std::string log = ReadText(fs::path(home.path()) / "velora-try" / "velora.log");
    EXPECT_NE(log.find("JOHN SMITH\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bye\r\r\nBye\r\n"), std::string::npos) << log;
}

// The README's door with no screen, by hand: the first terminal (a pseudo-terminal here) runs
// the door on its standard input and output and becomes the caller's, the second runs velora
// attach on the socket in the node directory and sees the door's screen until the call ends.
TEST(KitReadme, HeadlessDoorWatchedWithAttach) {
    if (!HaveProgram("make")) GTEST_SKIP() << "make is not installed";
    TempDir dest, home;
    ASSERT_EQ(InstallFiles(dest.path(), "/usr/local"), "");
    const Substitutions paths = {{"/usr/local/", dest.path() + "/usr/local/"}, {"~/", home.path() + "/"}};
    const std::map<std::string, std::string> environment = {
        {"HOME", home.path()}, {"PATH", dest.path() + "/usr/local/bin:" + std::string(getenv("PATH"))}};

    ChildOptions callerTerminal;
    callerTerminal.argv = {"/bin/sh", "-ec", Substitute(ShellBlockWith("--operator velora.sock"), paths)};
    callerTerminal.directory = home.path();
    callerTerminal.environment = environment;
    callerTerminal.onPty = true;
    Child door(callerTerminal);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(door.ReadOut(Holds(kGreetingDone))) << door.out();
    EXPECT_NE(door.out().find(kIntroduction), std::string::npos) << door.out();
    const std::string socket = home.path() + "/velora-node/node1/velora.sock";
    EXPECT_TRUE(fs::is_socket(socket));

    ChildOptions sysopTerminal;
    sysopTerminal.argv = {"/bin/sh", "-ec", Substitute(ShellBlockWith("velora attach ~/velora-node/"), paths)};
    sysopTerminal.environment = environment;
    sysopTerminal.onPty = true;
    Child attach(sysopTerminal);
    ASSERT_TRUE(attach.Started());
    ASSERT_TRUE(attach.ReadOut(Holds("JOHN SMITH"))) << attach.out();   // the status area

    door.Send("bye\r\r");
    ASSERT_TRUE(door.ReadOut(Holds("Returning to The Velvet Lounge BBS"))) << door.out();
    const ExitStatus doorStatus = door.Wait();
    EXPECT_TRUE(doorStatus.exited);
    EXPECT_EQ(doorStatus.code, 0);
    ASSERT_TRUE(attach.ReadOut(Holds("the door has ended"))) << attach.out();
    EXPECT_EQ(attach.Wait().code, 0);
    EXPECT_FALSE(fs::exists(socket));
    const std::string log = ReadText(fs::path(home.path()) / "velora-node" / "velora.log");
    EXPECT_NE(log.find("JOHN SMITH\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bye\r\r\nBye\r\n"), std::string::npos) << log;
}

// A command line of a BBS recipe, ready to run: the program, its arguments, the directory the
// BBS starts it in and the node directory it gives.
struct Recipe {
    std::string source;    // as the README writes it
    std::string section;   // the BBS's section of the README
    std::vector<std::string> argv;
    std::string directory;
    std::string nodeDir;
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A loopback port the test listens on, as a BBS's bridge does.
struct Listener {
    ~Listener() {
        if (fd >= 0) close(fd);
    }
    bool Open() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        port = ntohs(address.sin_port);
        return true;
    }
    // The door's connection, or -1 when none came within the limit.
    int Accept() {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, kGenerousSeconds * 1000) != 1) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    int fd = -1;
    int port = 0;
};

// Where each BBS's recipes are run: its node directory and the directory it starts a door's
// script in (the BBS's own). Envy runs its script in its directory with the node number as
// the one argument, and writes tmp/NODE/door.sys there.
struct BbsPlaces {
    std::string nodeDir;       // every BBS but Envy
    std::string elsewhere;     // a BBS's own directory, for the scripts
    std::string envyDir;       // Envy's directory
    std::string envyNodeDir;   // its node 1
};

// Every door command line in the README's text blocks, the ENiGMA½ entries' cmd, args and cwd,
// and Envy's script, with the paths and the BBS's placeholders given.
std::vector<Recipe> BbsRecipes(const Substitutions& paths, const Substitutions& placeholders,
                               const std::string& doorDirectory, const BbsPlaces& places,
                               const std::string& installedBinary) {
    std::vector<Recipe> recipes;
    for (const Block& block : ReadmeBlocks()) {
        if (block.info == "text") {
            for (const std::string& line : SplitLines(block.text)) {
                std::vector<std::string> words = Words(Substitute(Substitute(line, paths), placeholders));
                if (words.empty()) continue;
                const std::string program = fs::path(words[0]).filename().string();
                if (program != "velora" && program != "velora-door") continue;
                if (words[0] == "velora") words[0] = installedBinary;
                // The script finds the door's directory itself; the others need the BBS's
                // start-up directory.
                recipes.push_back({line, block.section, words,
                                   program == "velora-door" ? places.elsewhere : doorDirectory, places.nodeDir});
            }
        } else if (block.info == "hjson") {
            Recipe recipe{block.text, block.section, {}, "", places.nodeDir};
            for (const std::string& line : SplitLines(Substitute(block.text, paths))) {
                std::smatch match;
                if (std::regex_search(line, match, std::regex(R"(^\s*cmd:\s*(\S+))"))) {
                    recipe.argv.insert(recipe.argv.begin(), match[1].str());
                } else if (std::regex_search(line, match, std::regex(R"(^\s*cwd:\s*(\S+))"))) {
                    recipe.directory = match[1].str();
                } else if (std::regex_search(line, std::regex(R"(^\s*args:)"))) {
                    const std::regex quoted("\"([^\"]*)\"");
                    for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted); it != std::sregex_iterator();
                         ++it) {
                        recipe.argv.push_back(Substitute((*it)[1].str(), placeholders));
                    }
                }
            }
            if (!recipe.argv.empty()) recipes.push_back(recipe);
        } else if (block.info == "toml") {
            for (const std::string& line : SplitLines(block.text)) {
                std::smatch match;
                if (!std::regex_match(line, match, std::regex(R"re(script = "([^"]*)")re"))) continue;
                recipes.push_back({line, block.section, {Substitute(match[1].str(), paths), "1"}, places.envyDir,
                                   places.envyNodeDir});
            }
        }
    }
    return recipes;
}

// What each BBS's section promises of its recipes: how many characters its field keeps (0:
// no limit known), how many recipes it gives, and whether one of them needs --telnet.
struct BbsField {
    std::string section;
    size_t limit;
    int recipes;
    bool telnetRecipe;
};
const BbsField kBbsFields[] = {
    {"The command line", 0, 2, false},   // the general form, and the script's
    {"Synchronet", 100, 2, false},
    {"ENiGMA½", 0, 2, false},
    {"WWIV", 78, 2, true},
    {"Envy", 0, 1, false},
    {"Mystic", 0, 1, false},
};

const BbsField* FieldOf(const std::string& section) {
    for (const BbsField& field : kBbsFields) {
        if (field.section == section) return &field;
    }
    return nullptr;
}

bool UsesTelnet(const std::string& recipe) { return std::regex_search(recipe, std::regex(R"((^| )(-t|--telnet)( |$))")); }

// Every recipe keeps to its BBS's field, with either install path, and uses --telnet exactly
// where its section says it belongs; the overview table at the top of the BBS sections gives
// the same lines, the same field lengths and the same --telnet answers.
void CheckRecipesAgainstTheirFields(const std::vector<Recipe>& recipes) {
    std::map<std::string, int> perSection;
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE(recipe.source);
        const BbsField* field = FieldOf(recipe.section);
        ASSERT_NE(field, nullptr) << "a recipe under " << recipe.section << ", which is no BBS's section";
        ++perSection[recipe.section];
        if (field->limit > 0) {
            EXPECT_LE(recipe.source.size(), field->limit);
            EXPECT_LE(ReplaceAll(recipe.source, "/usr/local/bin/velora", "/usr/bin/velora").size(), field->limit);
        }
        EXPECT_EQ(UsesTelnet(recipe.source), field->telnetRecipe && recipe.source.find("fd:%H") != std::string::npos);
        // Envy runs its script without a shell: a script with options never starts.
        if (field->section == "Envy") {
            EXPECT_EQ(recipe.argv.at(0).find(' '), std::string::npos);
        }
    }
    for (const BbsField& field : kBbsFields) {
        EXPECT_EQ(perSection[field.section], field.recipes) << "recipes under " << field.section;
    }

    // Synchronet's lines are said to be so long, with either install path.
    const std::string said = ReplaceAll(ReadText(fs::path(SourceDir()) / "README.md"), "\n", " ");
    for (const Recipe& recipe : recipes) {
        if (recipe.section != "Synchronet") continue;
        EXPECT_EQ(recipe.source.rfind("/usr/local/bin/velora ", 0), 0u) << recipe.source;
        const size_t length = recipe.source.size();
        const size_t shorter = length - std::string("/usr/local/bin/velora").size() + std::string("/usr/bin/velora").size();
        EXPECT_NE(said.find("is " + std::to_string(length) + " characters long (" + std::to_string(shorter) +
                            " with `/usr/bin/velora`)"),
                  std::string::npos)
            << recipe.source;
    }

    // The overview table: | BBS, version | mode | `command` | field | -t | hang-up | watch |
    bool inTable = false;
    int rows = 0;
    for (const std::string& line : SplitLines(ReadText(fs::path(SourceDir()) / "README.md"))) {
        if (line.rfind("| BBS, version tried |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.rfind("|", 0) != 0) break;
        if (line.rfind("|---", 0) == 0) continue;
        SCOPED_TRACE(line);
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell.substr(1, cell.size() - 2));
        ASSERT_GE(cells.size(), 5u);
        const std::string bbs = cells[0].substr(0, cells[0].find(' '));
        const BbsField* field = FieldOf(bbs);
        ASSERT_NE(field, nullptr) << bbs;
        ++rows;
        std::smatch command;
        const bool whole = std::regex_match(cells[2], command, std::regex("`([^`]*)`"));
        if (whole) {
            const std::string line = command[1];
            EXPECT_TRUE(std::any_of(recipes.begin(), recipes.end(),
                                    [&](const Recipe& recipe) { return recipe.source == line && recipe.section == bbs; }))
                << "the table's command line is no recipe of the " << bbs << " section: " << line;
            EXPECT_EQ(cells[4] == "**yes**", UsesTelnet(line));
            EXPECT_TRUE(cells[4] == "**yes**" || cells[4] == "no") << cells[4];
        }
        if (field->limit > 0) {
            EXPECT_EQ(cells[3], std::to_string(field->limit));
        }
    }
    EXPECT_GT(rows, 0) << "no overview table";
}

// The README's door directory, its checks and its script, then every BBS command line it gives,
// each run the way that BBS runs it: standard I/O on a pseudo-terminal in cooked mode, or the
// caller's socket as a descriptor, with the node's DOOR.SYS in the node's directory.
TEST(KitReadme, DoorDirectoryCheckAndEveryBbsCommandLine) {
    if (!HaveProgram("make")) GTEST_SKIP() << "make is not installed";
    TempDir dest, root;
    ASSERT_EQ(InstallFiles(dest.path(), "/usr/local"), "");
    const std::string doorDir = root.path() + "/srv/velora";
    const std::string nodeDir = root.path() + "/srv/bbs/node1";
    const Substitutions paths = {
        {"/usr/local/", dest.path() + "/usr/local/"},
        {"/srv/", root.path() + "/srv/"},
    };
    const std::map<std::string, std::string> environment = {
        {"HOME", root.path()}, {"PATH", dest.path() + "/usr/local/bin:" + std::string(getenv("PATH"))}};
    // The BBS's user is the test's own here, and the check runs as that user without switching.
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    const Substitutions asTheBbsUser = {{"chown -R bbs: ", "chown -R " + std::string(me->pw_name) + ": "},
                                        {"runuser -u bbs -- ", ""}};
    const std::string setUpScript = Substitute(Substitute(ShellBlockWith("mkdir -p /srv/velora"), paths), asTheBbsUser);
    const std::string checkScript = Substitute(Substitute(ShellBlockWith("runuser -u bbs"), paths), asTheBbsUser);

    ShellResult setUp = RunShell(setUpScript, root.path(), environment);
    EXPECT_EQ(setUp.status.code, 0) << setUp.out << setUp.err;
    ShellResult check = RunShell(checkScript, root.path(), environment);
    EXPECT_EQ(check.status.code, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("velora --check: no findings"), std::string::npos) << check.out;
    // Set up a second time, after the persona files were edited: nothing fails, the edit stays.
    WriteText(fs::path(doorDir) / "randresp.txt", "The sysop's own answer.\r\n");
    setUp = RunShell(setUpScript, root.path(), environment);
    EXPECT_EQ(setUp.status.code, 0) << setUp.out << setUp.err;
    EXPECT_EQ(ReadText(fs::path(doorDir) / "randresp.txt"), "The sysop's own answer.\r\n");

    WriteText(fs::path(nodeDir) / "DOOR.SYS", RemoteDropFile("CAROL KING"));
    ShellResult nodeCheck = RunShell(Substitute(ShellBlockWith("--check --node-dir"), paths), doorDir, environment);
    EXPECT_EQ(nodeCheck.status.code, 0) << nodeCheck.out << nodeCheck.err;
    EXPECT_EQ(nodeCheck.out, ReportsLine(doorDir) + "velora --check: " + nodeDir + "/DOOR.SYS line 1 gives port 1: a call on that port "
                             "(COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3 without --line)\nvelora --check: no findings\n");

    // The wrapper scripts came with the examples, executable.
    for (const char* script : {"velora-door", "velora-envy"}) {
        EXPECT_EQ(access((doorDir + "/" + script).c_str(), X_OK), 0) << script;
    }

    BbsPlaces places{nodeDir, root.path() + "/bbs", root.path() + "/envy", root.path() + "/envy/tmp/1"};
    fs::create_directories(places.elsewhere);
    // Envy's drop file is in lower case.
    WriteText(fs::path(places.envyNodeDir) / "door.sys", RemoteDropFile("CAROL KING"));
    const Substitutions placeholders = {
        {"NODE_DIR", nodeDir},
        {"%N", nodeDir + "/"},   // Synchronet's node directory ends with a slash
        {"%H", "5"},
        {"%I", nodeDir + "/"},   // and so does WWIV's temp directory
        {"%P", nodeDir},
        {"{dropFileDir}", nodeDir + "/"},
    };
    const std::vector<Recipe> recipes =
        BbsRecipes(paths, placeholders, doorDir, places, dest.path() + "/usr/local/bin/velora");
    ASSERT_FALSE(recipes.empty());
    CheckRecipesAgainstTheirFields(recipes);

    int calls = 0;
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE(recipe.source);
        const bool onSocket = std::find(recipe.argv.begin(), recipe.argv.end(), "fd:5") != recipe.argv.end();
        // ENiGMA½'s socket mode: the BBS listens, {srvPort} names the port, the door connects.
        std::vector<std::string> argv = recipe.argv;
        const bool connects = std::any_of(argv.begin(), argv.end(), [](const std::string& argument) {
            return argument.find("{srvPort}") != std::string::npos;
        });
        Listener bridge;
        if (connects) {
            ASSERT_TRUE(bridge.Open());
            for (std::string& argument : argv) argument = ReplaceAll(argument, "{srvPort}", std::to_string(bridge.port));
        }
        ChildOptions options;
        options.argv = argv;
        options.directory = recipe.directory;
        options.environment = environment;
        std::string received;
        std::unique_ptr<DoorOnSocket> socketCall;
        std::unique_ptr<Child> ptyCall;
        Child* door = nullptr;
        std::function<bool(const Condition&)> read;
        std::function<void(const std::string&)> send;
        std::function<const std::string&()> seen;
        std::unique_ptr<Child> bridgedCall;
        int bridged = -1;
        if (connects) {
            bridgedCall = std::make_unique<Child>(options);
            door = bridgedCall.get();
            bridged = bridge.Accept();
            ASSERT_GE(bridged, 0) << door->err();
            read = [&](const Condition& done) { return ReadUntil(bridged, received, done); };
            send = [&](const std::string& bytes) { SendAll(bridged, bytes); };
            seen = [&]() -> const std::string& { return received; };
        } else if (onSocket) {
            socketCall = std::make_unique<DoorOnSocket>(recipe.argv, recipe.directory, environment);
            door = socketCall->door.get();
            read = [&](const Condition& done) { return socketCall->Read(done); };
            send = [&](const std::string& bytes) { socketCall->Send(bytes); };
            seen = [&]() -> const std::string& { return socketCall->received; };
        } else {
            options.onPty = true;
            ptyCall = std::make_unique<Child>(options);
            door = ptyCall.get();
            read = [&](const Condition& done) { return ptyCall->ReadOut(done); };
            send = [&](const std::string& bytes) { ptyCall->Send(bytes); };
            seen = [&]() -> const std::string& { return ptyCall->out(); };
        }
        ASSERT_TRUE(door->Started());
        ASSERT_TRUE(read(Holds(kGreetingDone))) << door->err();
        // A recipe with --telnet speaks telnet: its offers come first.
        EXPECT_EQ(seen().at(0) == '\xff', UsesTelnet(recipe.source));
        // Every recipe offers the operator's socket in the node directory.
        EXPECT_TRUE(fs::is_socket(recipe.nodeDir + "/velora.sock"));
        send("bye\r\r");
        ASSERT_TRUE(read(Holds("Returning to The Velvet Lounge BBS")));
        const ExitStatus status = door->Wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0) << door->err();
        if (bridged >= 0) close(bridged);
        ++calls;
        const std::string log = ReadText(fs::path(doorDir) / "velora.log");
        EXPECT_EQ(Occurrences(log, " CAROL KING\r\n"), calls) << log;
    }
}

// The wrapper script from anywhere: a relative node directory is taken where the script was
// started, the door runs in the script's directory, and options after the node directory
// reach the door (here a socket instead of standard I/O).
TEST(KitWrapper, RelativeNodeDirectoryAndAddedOptions) {
    TempDir root;
    const fs::path doorDir = fs::path(root.path()) / "door";
    CopyDirectoryFiles(fs::path(SourceDir()) / "examples", doorDir);
    fs::permissions(doorDir / "velora-door", fs::perms::owner_all);
    WriteText(fs::path(root.path()) / "bbs" / "node4" / "DOOR.SYS", RemoteDropFile("DORA MAAR"));
    const std::string path = fs::path(BinaryPath()).parent_path().string() + ":" + getenv("PATH");
    ChildOptions options;
    options.argv = {(doorDir / "velora-door").string(), "bbs/node4", "-l", "fd:5"};
    options.directory = root.path();
    options.environment = {{"PATH", path}};
    SocketPair pair;
    options.inheritFd = pair.door;
    options.inheritAs = 5;
    Child door(options);
    pair.CloseDoorEnd();
    std::string received;
    ASSERT_TRUE(ReadUntil(pair.caller, received, Holds(kGreetingDone))) << received << door.err();
    EXPECT_TRUE(fs::is_socket(fs::path(root.path()) / "bbs" / "node4" / "velora.sock"));
    SendAll(pair.caller, "bye\r\r");
    ASSERT_TRUE(ReadUntil(pair.caller, received, Holds("Returning to The Velvet Lounge BBS"))) << received;
    EXPECT_EQ(door.Wait().code, 0) << door.err();
    EXPECT_NE(ReadText(doorDir / "velora.log").find(" DORA MAAR\r\n"), std::string::npos);
}

// Envy's script takes the node number and nothing that could lead elsewhere: anything but
// digits is a usage error before any door runs.
TEST(KitWrapper, EnvyScriptTakesOnlyANodeNumber) {
    for (const char* node : {"", "tmp/1", "1x", "../1"}) {
        SCOPED_TRACE(node);
        ShellResult result = RunShell(ShellQuote(SourceDir() + "/examples/velora-envy") + " " + ShellQuote(node), "/");
        EXPECT_EQ(result.status.code, 2);
        EXPECT_EQ(result.err, "usage: velora-envy NODE [OPTION...]\n");
    }
}

// The README's keyword group, put first in the example file, passes --check and answers the
// line the README shows with one of the answers it names.
TEST(KitReadme, KeywordExampleAnswersAsTheReadmeSays) {
    std::string group;
    for (const Block& block : ReadmeBlocks()) {
        if (block.info == "text" && block.text.find("MY DOG") != std::string::npos) group = block.text;
    }
    ASSERT_FALSE(group.empty());
    const std::vector<std::string> answers = {"Yours snores? Mine is a goldfish.",
                                              "Tell me more about your pets, John."};
    const std::string readme = ReadText(fs::path(SourceDir()) / "README.md");
    const std::string said = ReplaceAll(readme, "\n", " ");
    EXPECT_NE(said.find("\"my dog snores.\" gets \"" + answers[0] + "\" or \"" + answers[1] + "\""),
              std::string::npos);

    TempDir dir;
    dir.CopyExamples();
    dir.Write("keyword1.txt", JoinCrLf(SplitLines(group)) + dir.Read("keyword1.txt"));
    RunResult check = RunBinary({"--check", "velora.cfg"}, dir.path());
    EXPECT_EQ(check.status.code, 0) << check.out;
    dir.Write("DOOR.SYS", RemoteDropFile("JOHN SMITH"));

    DoorOnSocket call({BinaryPath(), "--line", "fd:5", "--console", "none", "velora.cfg"}, dir.path());
    ASSERT_TRUE(call.Read(Holds(kGreetingDone))) << call.received;
    const size_t sent = call.received.size();
    call.Send("my dog snores.\r\r");
    ASSERT_TRUE(call.Read(AnswerAfter(sent))) << call.received;
    call.Send("bye\r\r");
    ASSERT_TRUE(call.Read(Holds("Returning to "))) << call.received;
    EXPECT_EQ(call.door->Wait().code, 0);

    const std::vector<std::string> log = SplitLines(dir.Read("velora.log"));
    const auto asked = std::find(log.begin(), log.end(), "my dog snores.\r");
    ASSERT_NE(asked, log.end()) << dir.Read("velora.log");
    ASSERT_NE(asked + 1, log.end());
    std::string answer = *(asked + 1);
    const std::string reflected = "Your dog snores?  ";   // one time in eight before the answer
    if (answer.rfind(reflected, 0) == 0) answer = answer.substr(reflected.size());
    EXPECT_NE(std::find(answers.begin(), answers.end(), answer), answers.end()) << answer;
}

}  // namespace
}  // namespace e2e
