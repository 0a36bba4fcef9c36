// The operator's hot-keys on the local screen (a tmux pane of 80 x 25) while a caller is on the
// line: the door waits for one telnet caller on the loopback address, and the test is that
// caller, a raw client that ignores the door's option offers and sends plain bytes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/descriptor.h"

namespace e2e {
namespace {

const std::string kWhite = "\x1b[0;1;37m";
const std::string kYellow = "\x1b[0;1;33m";
const std::string kGreetingEnd = "\r\n\r\n" + kWhite;
const std::string kSysop = "Jane Doe";   // line 35 of the example DOOR.SYS
const std::string kReturning = "Returning to The Test BBS.";

// What the status pages show; none of it may ever reach the caller.
const std::vector<std::string> kStatusTexts = {
    "[End]=Keys", "JOHN SMITH", "Level =",     "[F5] = Dos Shell", "[F10] = Chat", "Answer Page",
    "Pwrd",       "SECRET",     "SPRINGFIELD", "555-123-4567",     "Subscription",
};

// The text without colour sequences and telnet commands: what the caller's screen reads. Colour
// changes come between any two characters (the operator's colour before each burst of keys).
std::string Plain(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            const size_t end = bytes.find_first_of("ABCDHJKfmhl", i + 2);
            if (end == std::string::npos) break;
            i = end;
        } else if (bytes[i] == '\xff' && i + 2 < bytes.size()) {
            i += 2;   // the door's option offers: IAC, verb, option
        } else {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

// The persona's remarks on a character that is no text (the status keys count as such).
bool HasWeirdCharacterRemark(const std::string& text) {
    for (const char* remark : {"weird characters", "playing around!", "a test or what?"}) {
        if (text.find(remark) != std::string::npos) return true;
    }
    return false;
}

// The caller on the telnet line.
class TelnetCaller {
public:
    explicit TelnetCaller(int fd) : fd_(fd) {}
    ~TelnetCaller() {
        if (fd_ >= 0) close(fd_);
    }
    TelnetCaller(const TelnetCaller&) = delete;
    TelnetCaller& operator=(const TelnetCaller&) = delete;

    // Reads until what the caller's screen reads holds the text `count` times; false at the limit
    // or the line's end.
    bool WaitFor(const std::string& text, int count = 1) {
        auto enough = [&] { return Count(text) >= count; };
        WaitUntil([&] {
            if (!enough()) Take(100);
            return ended_ || enough();
        });
        return enough();
    }
    bool WaitForEnd() {
        return WaitUntil([&] {
            while (!ended_ && Take(100)) {
            }
            return ended_;
        });
    }
    // Reads until the bytes from `from` on hold the text, colour sequences and all.
    bool WaitForBytes(const std::string& text, size_t from = 0) {
        auto found = [&] { return received_.find(text, from) != std::string::npos; };
        WaitUntil([&] {
            if (!found()) Take(100);
            return ended_ || found();
        });
        return found();
    }
    // Reads what has come, waiting at most a tenth of a second.
    void Poll() { Take(100); }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    const std::string& received() const { return received_; }
    std::string plain() const { return Plain(received_); }

private:
    int Count(const std::string& text) const {
        const std::string screen = Plain(received_);
        int found = 0;
        for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++found;
        return found;
    }
    bool Take(int timeoutMs) {
        if (ended_) return false;
        const sim::ReadOutcome outcome = sim::ReadAvailable(fd_, received_, timeoutMs);
        ended_ = outcome == sim::ReadOutcome::Ended;
        return outcome == sim::ReadOutcome::Bytes;
    }
    int fd_;
    std::string received_;
    bool ended_ = false;
};

// The door in a tmux pane with the example persona, a caller on COM1 in colour, and a typing
// speed of 0: the persona types at once and never nudges, so a slow test never loses its caller.
class OperatorKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        dir_.CopyExamplesForACaller(typingSpeed_);

        const int port = FreeLoopbackPort();
        const std::string command = "env SHELL=/bin/sh PS1='op-shell> ' " + ShellQuote(BinaryPath()) +
                                    " --line listen:" + std::to_string(port) +
                                    " velora.cfg; echo \"door exit $?\" > exit.txt; exec sleep 600";
        ASSERT_TRUE(tmux_.Start(dir_.path(), command));
        ASSERT_TRUE(tmux_.WaitFor("waiting for a telnet caller on 127.0.0.1:" + std::to_string(port)))
            << tmux_.Capture();
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        caller_ = std::make_unique<TelnetCaller>(fd);
        ASSERT_TRUE(caller_->WaitForBytes(kGreetingEnd)) << caller_->plain();
        ASSERT_TRUE(tmux_.WaitFor("[End]=Keys")) << tmux_.Capture();
    }

    // F8 ends the call the operator's way; the door's exit code is written down by the pane.
    void EndWithF8() {
        tmux_.SendKeys("F8");
        ASSERT_TRUE(caller_->WaitFor(kReturning)) << caller_->plain();
        ASSERT_TRUE(caller_->WaitForEnd());
        ASSERT_TRUE(WaitUntil([&] { return dir_.Read("exit.txt") == "door exit 0\n"; })) << dir_.Read("exit.txt");
    }

    void ExpectNoStatusTextSentToTheCaller() const {
        const std::string screen = caller_->plain();
        for (const std::string& text : kStatusTexts) {
            EXPECT_EQ(screen.find(text), std::string::npos) << text << " reached the caller:\n" << screen;
        }
    }

    std::string typingSpeed_ = "0";
    TempDir dir_;
    TmuxSession tmux_;
    std::unique_ptr<TelnetCaller> caller_;
};

TEST_F(OperatorKeys, EndPgDnAndHomeFlipTheStatusPagesOnTheLocalScreenOnly) {
    tmux_.SendKeys("End");
    ASSERT_TRUE(tmux_.WaitFor("[F5] = Dos Shell")) << tmux_.Capture();
    std::string pane = tmux_.Capture();
    EXPECT_NE(pane.find("[F10] = Chat"), std::string::npos) << pane;
    EXPECT_NE(pane.find("[CF10] = Answer Page"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("[End]=Keys"), std::string::npos) << pane;
    // The persona takes the key for a strange character.
    ASSERT_TRUE(WaitUntil([&] {
        caller_->Poll();
        return HasWeirdCharacterRemark(caller_->plain());
    })) << caller_->plain();

    tmux_.SendKeys("PgDn");
    ASSERT_TRUE(tmux_.WaitFor("Pwrd : ******  ")) << tmux_.Capture();
    pane = tmux_.Capture();
    EXPECT_NE(pane.find("SPRINGFIELD, IL"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("SECRET"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("[F5] = Dos Shell"), std::string::npos) << pane;

    tmux_.SendKeys("Home");
    ASSERT_TRUE(tmux_.WaitFor("[End]=Keys")) << tmux_.Capture();
    pane = tmux_.Capture();
    EXPECT_NE(pane.find("JOHN SMITH"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Pwrd : "), std::string::npos) << pane;

    EndWithF8();
    ExpectNoStatusTextSentToTheCaller();
}

TEST_F(OperatorKeys, F10OpensAChatBothWaysAndEscEndsIt) {
    const std::string greeting = "\r\n\r\nHi, This is " + kSysop + "\r\n";
    tmux_.SendKeys("F10");
    ASSERT_TRUE(caller_->WaitFor(greeting)) << caller_->plain();
    // The bell may come in a later write than the greeting's text: wait for it after the text.
    const size_t greeted = caller_->received().rfind("Hi, This is " + kSysop);
    ASSERT_NE(greeted, std::string::npos) << caller_->plain();
    EXPECT_TRUE(caller_->WaitForBytes("\a", greeted)) << "no bell for the caller";
    ASSERT_TRUE(tmux_.WaitFor("Hi, This is " + kSysop)) << tmux_.Capture();

    // The operator's keys reach the caller, the caller's bytes the local screen.
    tmux_.SendKeys("hello caller", /*literal=*/true);
    ASSERT_TRUE(caller_->WaitFor("hello caller")) << caller_->plain();
    caller_->Send("hi sysop");
    ASSERT_TRUE(tmux_.WaitFor("hi sysop")) << tmux_.Capture();

    // ESC ends the chat (the door's colour comes back), so F10 opens a second one.
    const size_t before = caller_->received().size();
    tmux_.SendKeys("Escape");
    ASSERT_TRUE(caller_->WaitForBytes(kYellow, before)) << caller_->plain();
    tmux_.SendKeys("F10");
    ASSERT_TRUE(caller_->WaitFor(greeting, 2)) << caller_->plain();
    const size_t second = caller_->received().size();
    tmux_.SendKeys("Escape");
    ASSERT_TRUE(caller_->WaitForBytes(kYellow, second)) << caller_->plain();
    EndWithF8();
    ExpectNoStatusTextSentToTheCaller();
}

TEST_F(OperatorKeys, F5OpensAShellAndExitBringsTheDoorBack) {
    tmux_.SendKeys("F5");
    ASSERT_TRUE(caller_->WaitFor(kSysop + " Has Exited To Dos, Please Wait ...")) << caller_->plain();
    ASSERT_TRUE(tmux_.WaitFor("op-shell>")) << tmux_.Capture();
    EXPECT_EQ(tmux_.Capture().find("[End]=Keys"), std::string::npos) << tmux_.Capture();
    tmux_.SendKeys("echo shell-$((6 * 7)) > shell.txt; exit", /*literal=*/true);
    tmux_.SendKeys("Enter");

    ASSERT_TRUE(caller_->WaitFor("I'm Back!")) << caller_->plain();
    ASSERT_TRUE(tmux_.WaitFor("I'm Back!")) << tmux_.Capture();
    ASSERT_TRUE(tmux_.WaitFor("[End]=Keys")) << tmux_.Capture();
    EXPECT_EQ(dir_.Read("shell.txt"), "shell-42\n");
    // The bell may come in a later write than the text: wait for it after the text.
    const size_t back = caller_->received().rfind("I'm Back!");
    ASSERT_NE(back, std::string::npos) << caller_->plain();
    EXPECT_TRUE(caller_->WaitForBytes("\a", back)) << "no bell for the caller";
    const std::string screen = caller_->plain();
    EXPECT_EQ(screen.find("op-shell>"), std::string::npos) << screen;   // the shell is the operator's only
    EndWithF8();
}

TEST_F(OperatorKeys, F8ReturnsTheCallerToTheBbs) {
    EndWithF8();
    const std::string screen = caller_->plain();
    const size_t notice = screen.find("Returning You To The BBS");
    ASSERT_NE(notice, std::string::npos) << screen;
    EXPECT_LT(notice, screen.find(kReturning));
    EXPECT_NE(tmux_.Capture().find(kReturning), std::string::npos) << tmux_.Capture();
    ExpectNoStatusTextSentToTheCaller();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The operator's keys do not wait for a caller who keeps sending.
class OperatorKeysWhileTheCallerSends : public OperatorKeys {
protected:
    // The persona types at the example's pace, so the caller's bytes pile up meanwhile.
    OperatorKeysWhileTheCallerSends() { typingSpeed_ = "2500"; }

    // Presses F8 while the caller sends the byte every 50 ms (or faster), and keeps sending
    // until the door has acted on it.
    void PressF8WhileSending(const std::string& bytes, int pauseMs) {
        int sent = 0;
        auto acted = [&] { return caller_->plain().find("Returning You To The BBS") != std::string::npos; };
        const bool served = WaitUntil([&] {
            for (int i = 0; i < 10 && !acted(); ++i) {
                caller_->Send(bytes);
                if (pauseMs > 0) usleep(pauseMs * 1000);
                caller_->Poll();
                if (++sent == 10) tmux_.SendKeys("F8");
            }
            return acted();
        });
        ASSERT_TRUE(served) << caller_->plain();
        ASSERT_TRUE(caller_->WaitFor(kReturning)) << caller_->plain();
        ASSERT_TRUE(caller_->WaitForEnd());
    }
};

TEST_F(OperatorKeysWhileTheCallerSends, ControlAEvery50Ms) { PressF8WhileSending("\x01", 50); }

TEST_F(OperatorKeysWhileTheCallerSends, Flood) { PressF8WhileSending(std::string(256, 'a'), 0); }

}  // namespace
}  // namespace e2e
