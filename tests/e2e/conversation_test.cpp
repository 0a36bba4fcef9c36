// A whole conversation with the built binary on the bundled example, typed at the operator's
// keyboard in a tmux pane: one line answered, then "bye", and the log it leaves.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

// The greetings for the example caller, whole, so that the test types only once one is done.
const std::vector<std::string>& kGreetings = ExampleGreetings();

const std::set<std::string> kFarewells = {
    "It's been a good chat!  See ya later!",
    "Catch ya later, gator...",
    "L8tr",
    "Hosta la vista!",
    "Adieu!  Aufweidersehen!  Goodbye!",
    "I thought you were never going to leave... :-)",
};

// The example keyword file answers "i am ..." from its I AM group.
std::set<std::string> SadAnswers() {
    const std::vector<std::string> answers = {
        "How long have you been sad?",
        "Yes, You are sad?",
        "No, You are sad?",
        "Maybe You are sad?",
        "Do you enjoy being sad?",
        "Is that why you called The Velvet Lounge BBS today?",
    };
    std::set<std::string> all;
    for (const std::string& answer : answers) {
        all.insert(answer);
        all.insert("You are sad?  " + answer);   // one time in eight after the reflection
    }
    return all;
}


// The persona has finished typing once the pane has stopped changing for a while (its longest
// pause is a fraction of a second at the example's typing speed).
bool WaitForQuietPane(const TmuxSession& tmux) {
    std::string last = tmux.Capture();
    int quietLooks = 0;
    return WaitUntil([&] {
        const std::string now = tmux.Capture();
        quietLooks = now == last ? quietLooks + 1 : 0;
        last = now;
        return quietLooks >= 20;
    });
}

TEST(Conversation, LocalCallerIsAnsweredAndSaysBye) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.CopyExamples();
    TmuxSession tmux;
    ASSERT_TRUE(tmux.Start(dir.path(), ShellQuote(BinaryPath()) + " velora.cfg; exec sleep 600"));

    ASSERT_TRUE(tmux.WaitFor("Hi,  This is Velora... *<{:-)")) << tmux.Capture();
    ASSERT_NE(tmux.WaitForAny(kGreetings), "") << tmux.Capture();

    tmux.SendKeys("i am sad.", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return e2e::LogLines(dir.Read("velora.log")).size() >= 7; })) << dir.Read("velora.log");
    ASSERT_TRUE(WaitForQuietPane(tmux)) << tmux.Capture();

    tmux.SendKeys("bye", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Returning to The Velvet Lounge BBS.")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Sysop has exited chat."), std::string::npos) << tmux.Capture();

    const std::vector<std::string> lines = e2e::LogLines(dir.Read("velora.log"));
    ASSERT_EQ(lines.size(), 12u) << dir.Read("velora.log");
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d JOHN SMITH)"))) << lines[2];
    EXPECT_EQ(lines[3], "Hi, This is Velora... *<{:-)");
    EXPECT_NE(std::find(kGreetings.begin(), kGreetings.end(), lines[4]), kGreetings.end()) << lines[4];
    EXPECT_EQ(lines[5], "i am sad.\r");
    EXPECT_TRUE(SadAnswers().count(lines[6])) << lines[6];
    EXPECT_EQ(lines[7], "bye\r");
    EXPECT_EQ(lines[8], "Bye");
    EXPECT_TRUE(kFarewells.count(lines[9])) << lines[9];
    EXPECT_EQ(lines[10], "Sysop has exited chat.");
    EXPECT_EQ(lines[11], "");
    // The match rebuilt the side file with the group's stored lines.
    EXPECT_NE(dir.Read("subject.txt").find(" How long have you been* ?\r\n"), std::string::npos);
}

// "*" in a keyword answer puts the caller's words after the keyword into it: without the Enter
// and one closing mark, never without a letter of the caller's.
TEST(Conversation, StarAnswerKeepsTheCallersWords) {
    TempDir dir;
    dir.CopyExamplesForACaller("500");
    dir.Write("keyword1.txt", "I LIKE\r\n unused\r\n unused\r\n Why do you like* ?\r\nZZZ\r\n nothing\r\n");
    DoorOnSocket call(dir);
    SocketPair& pair = call.pair;
    const std::string white = "\x1b[0;1;37m";
    ASSERT_TRUE(pair.ReadUntil("\r\n\r\n" + white)) << pair.received;

    struct Turn {
        const char* line;     // as the caller types it, Enter after it
        const char* logged;   // as the door takes it
        const char* answer;
    };
    const Turn turns[] = {
        {"i like my cat", "i like my cat\r", "Why do you like my cat?"},
        {"i like cats.", "i like cats.\r", "Why do you like cats?"},
        // A comma late in the line cuts it there, Enter and all.
        {"i like cats, you see", "i like cats", "Why do you like cats?"},
    };
    size_t logged = 5;   // the log's lines before the first caller's line
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.line);
        pair.received.clear();
        pair.Send(std::string(turn.line) + "\r\r");
        // The answer is whole once the caller's colour and the line break after it have come.
        ASSERT_TRUE(pair.ReadUntil("\r\n" + white + "\r\n")) << pair.received;
        ASSERT_TRUE(WaitUntil([&] { return LogLines(dir.Read("velora.log")).size() >= logged + 2; }));
        const std::vector<std::string> lines = LogLines(dir.Read("velora.log"));
        EXPECT_EQ(lines[logged], turn.logged);
        // The answer, after the caller's reflected words when the persona gives both.
        const std::string& answer = lines[logged + 1];
        const std::string expected = turn.answer;
        EXPECT_TRUE(answer == expected || (answer.size() > expected.size() + 2 &&
                                           answer.compare(answer.size() - expected.size() - 2, std::string::npos,
                                                          "  " + expected) == 0))
            << answer;
        EXPECT_TRUE(ShowsAnswerText(pair.received, expected)) << pair.received;
        logged += 2;
    }
    pair.Send("bye\r\r");
    EXPECT_TRUE(pair.ReadUntil("Returning to")) << pair.received;
    const ExitStatus status = call.door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
}

}  // namespace
}  // namespace e2e
