// Files that fail in the middle of a call: a persona file taken away or spoilt, the side file or
// the log turned into something that cannot be written. The operator's shell is where they go
// wrong (the way a sysop's mistake would reach a running door); the next turn that needs the
// file returns the caller to the BBS, and the door never crashes or hangs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;
using sim::Seconds;
namespace keys = sim::keys;

const std::string kReturning = "\r\n\r\nReturning to Test Board.\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", from)) {
        lines.push_back(log.substr(from, at - from));
        from = at + 2;
    }
    if (from != log.size()) lines.push_back("<torn> " + log.substr(from));
    return lines;
}

void Spoil(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The log moves aside (so the test can read what was written) and a directory takes its name.
void BlockLog(const fs::path& directory) {
    fs::rename(directory / "velora.log", directory / "velora.old");
    fs::create_directory(directory / "velora.log");
}

struct Breakage {
    const char* what;
    std::function<void(const fs::path& directory)> breakIt;
    const char* typedBefore;   // by the caller before the operator's shell (no Enter)
    const char* typedAfter;    // by the caller once the shell is over and its Enter answered
    const char* lastLogLine;   // what the log ends with: the turn that failed logs no more
};

// "the sky is blue" matches no keyword, so its answer reads every persona file; "i love you"
// matches LOVE, so its answer rebuilds subject.txt.
const Breakage kBreakages[] = {
    {"keyword1.txt removed", [](const fs::path& d) { fs::remove(d / "keyword1.txt"); }, "",
     "i love you\r", "i love you\r"},
    {"keyword1.txt a directory",
     [](const fs::path& d) {
         fs::remove(d / "keyword1.txt");
         fs::create_directory(d / "keyword1.txt");
     },
     "", "i love you\r", "i love you\r"},
    {"preposit.dat removed", [](const fs::path& d) { fs::remove(d / "preposit.dat"); }, "", "the sky is blue\r",
     "the sky is blue\r"},
    {"randresp.txt removed", [](const fs::path& d) { fs::remove(d / "randresp.txt"); }, "", "the sky is blue\r",
     "the sky is blue\r"},
    {"randresp.txt emptied", [](const fs::path& d) { Spoil(d / "randresp.txt", ""); }, "", "the sky is blue\r",
     "the sky is blue\r"},
    {"subject.txt a directory", [](const fs::path& d) { fs::create_directory(d / "subject.txt"); }, "",
     "i love you\r", "i love you\r"},
    // The log fails at the blank-line remark that the shell's Enter draws ...
    {"velora.log a directory", BlockLog, "", "", nullptr},
    // ... or at the caller's "bye", which the shell's Enter ends: no farewell is typed.
    {"velora.log a directory before bye", BlockLog, "bye", "", nullptr},
};

TEST(BrokenFiles, FailureInTheMiddleOfACallReturnsTheCallerToTheBbs) {
    for (const Breakage& b : kBreakages) {
        SCOPED_TRACE(b.what);
        sim::ScriptedRandom random({sim::ScriptedRandom::For(8, 10)}, 0.5);
        sim::DropFile drop;
        drop.port = "COM1:";
        sim::SessionOptions options;
        options.files = sim::StandardFiles(drop);
        options.withLine = true;
        options.random = &random;
        options.timeLimit = Seconds(300);
        if (*b.typedBefore) options.callerInput.push_back({Seconds(2), b.typedBefore});
        options.keys.push_back({Seconds(3), keys::F5});
        options.onShell = [&b](sim::SessionContext& context, const std::string&) { b.breakIt(context.directory); };
        if (*b.typedAfter) options.callerInput.push_back({Seconds(30), b.typedAfter});

        const sim::SessionResult result = sim::RunSession(options);
        ASSERT_FALSE(result.timeLimitReached) << result.timeLimitReason;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.shellDirectories.size(), 1u);
        EXPECT_TRUE(EndsWith(result.callerReceived, kReturning)) << result.callerReceived;
        EXPECT_GE(sim::FindRow(result.screen, "Returning to Test Board."), 0) << sim::ScreenText(result.screen);
        EXPECT_EQ(sim::FindRow(result.screen, "Lost Carrier!"), -1);
        // The call ended at the failure, long before the silence would have ended it.
        EXPECT_LT(result.elapsed, Seconds(60));
        EXPECT_EQ(result.callerReceived.find("Sysop has exited chat."), std::string::npos);

        const std::string log = b.lastLogLine ? result.log : result.ReadFile("velora.old");
        const std::vector<std::string> lines = LogLines(log);
        ASSERT_GE(lines.size(), 5u) << log;
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("<torn>", 0), std::string::npos) << line;
        if (b.lastLogLine) {
            EXPECT_EQ(lines.back(), b.lastLogLine) << log;
        } else {
            EXPECT_EQ(lines.size(), 5u) << log;   // the header, the introduction and the greeting
            EXPECT_EQ(result.callerReceived.find("Bye"), std::string::npos);
        }
    }
}

// Two "i love you" (each matches LOVE and rebuilds subject.txt), then "bye"; the function runs
// at every service point with its number.
sim::SessionResult SecondLoveCall(std::function<void(const fs::path& subject, size_t point)> atServicePoint) {
    sim::ScriptedRandom random({sim::ScriptedRandom::For(8, 10)}, 0.5);
    sim::SessionOptions options;
    options.files = sim::StandardFiles();
    options.random = &random;
    options.timeLimit = Seconds(300);
    options.keys = sim::KeysFor(Seconds(2), "i love you\r");
    for (const auto& key : sim::KeysFor(Seconds(20), "i love you\r")) options.keys.push_back(key);
    for (const auto& key : sim::KeysFor(Seconds(40), "bye\r")) options.keys.push_back(key);
    options.beforeRun = [atServicePoint](sim::SessionContext& context) {
        const fs::path subject = fs::path(context.directory) / "subject.txt";
        auto points = std::make_shared<size_t>(0);
        pc::AddServiceHook([subject, points, atServicePoint] { atServicePoint(subject, (*points)++); });
    };
    return sim::RunSession(options);
}

// What a service point finds of subject.txt: its content, "<none>" when it is not there, and
// "<beside>" when a file written beside it is still lying about.
std::string SubjectSeen(const fs::path& subject) {
    for (const auto& entry : fs::directory_iterator(subject.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".subject.txt.", 0) == 0) return "<beside> " + name;
    }
    if (!fs::exists(subject)) return "<none>";
    std::ifstream in(subject, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// On a multi-node board the nodes share subject.txt, and one may look at it while another
// answers. At every service point of a call with two matches the file is either not there yet
// or holds the matched group's lines whole: it is never missing again, half written, or two
// groups' lines at once.
TEST(BrokenFiles, SubjectFileIsAlwaysWholeForAnotherNode) {
    std::vector<std::string> seen;
    const sim::SessionResult call =
        SecondLoveCall([&seen](const fs::path& subject, size_t) { seen.push_back(SubjectSeen(subject)); });
    ASSERT_EQ(call.exitCode, 0) << call.timeLimitReason;
    const std::string whole = call.ReadFile("subject.txt");
    ASSERT_NE(whole, "");
    size_t first = 0;
    while (first < seen.size() && seen[first] == "<none>") ++first;
    ASSERT_LT(first, seen.size()) << "no match ever wrote subject.txt";
    for (size_t i = first; i < seen.size(); ++i) ASSERT_EQ(seen[i], whole) << "at service point " << i;
}

// Another node replaces or deletes subject.txt at every moment of the call: that is its own
// answer, no reason to end this call, which goes on as it would have.
TEST(BrokenFiles, SubjectFileChangedMeanwhileByAnotherNodeIsNoFailure) {
    const sim::SessionResult plain = SecondLoveCall([](const fs::path&, size_t) {});
    ASSERT_EQ(plain.exitCode, 0) << plain.timeLimitReason;

    const sim::SessionResult raced = SecondLoveCall([](const fs::path& subject, size_t point) {
        if (point % 2 == 0) {
            fs::remove(subject);
        } else {
            Spoil(subject.parent_path() / "other-node.tmp", " Another node's answer.\r\n");
            fs::rename(subject.parent_path() / "other-node.tmp", subject);
        }
    });
    ASSERT_EQ(raced.exitCode, 0) << raced.timeLimitReason;
    EXPECT_EQ(raced.log, plain.log);   // the whole call, farewell and all
    EXPECT_NE(raced.log.find("Sysop has exited chat."), std::string::npos) << raced.log;
}

}  // namespace
