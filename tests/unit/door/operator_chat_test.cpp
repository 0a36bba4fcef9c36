// The operator's chat, run directly: both sides echoed in their colours, the ways it ends,
// the hot-keys inside it and the time credited for it.
#include <gtest/gtest.h>

#include <string>

#include "door/operator_chat.h"
#include "door/session.h"
#include "door/status.h"
#include "operator_machine.h"

namespace {

using door::session;
using operator_test::Caller;
using operator_test::ExitCodeOf;
using operator_test::OperatorMachine;
namespace keys = sim::keys;

const std::string kCyan = "\x1b[0;1;36m";
const std::string kGreen = "\x1b[0;1;32m";
const std::string kWhite = "\x1b[0;1;37m";
const std::string kYellow = "\x1b[0;1;33m";
const std::string kGreeting = kCyan + "\r\n\r\nHi, This is Jane Doe\r\n\r\n\x07";

size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

class OperatorChatTest : public ::testing::Test {
protected:
    pc::LocalMicros At(pc::LocalMicros offset) { return machine.clock.Start() + offset; }
    OperatorMachine machine{Caller::Remote};
};

TEST_F(OperatorChatTest, BothSidesAreEchoedAndTheChatTimeIsCredited) {
    machine.terminal.AddText(At(sim::Seconds(1)), "Hi");
    machine.line.AddInput(At(sim::Seconds(2)), "yo");
    machine.terminal.AddKey(At(sim::Minutes(3)), keys::Escape);

    door::DOCHAT();

    // The operator's letters keep their case in chat.
    EXPECT_EQ(machine.TakeReceived(), kGreeting + kGreen + "Hi" + kWhite + "yo" + kGreen + kYellow);
    EXPECT_EQ(session.chatActive, 0);
    EXPECT_EQ(session.timeAdjustMinutes, 3);
    EXPECT_EQ(session.minutesLeft, 60);
    // The typing state stays as the chat left it.
    EXPECT_EQ(session.chatWrapWidth, 76);
    EXPECT_EQ(session.chatColumn, 4);
}

TEST_F(OperatorChatTest, CallerEndsTheChatWithEscapeOrCtrlXAsTheLastByteOfABurst) {
    for (const std::string end : {"\x1b", "\x18"}) {
        OperatorMachine machine(Caller::Remote);
        machine.line.AddInput(machine.clock.Start() + sim::Seconds(1), "bye" + end);
        door::DOCHAT();
        EXPECT_EQ(machine.TakeReceived(), kGreeting + kWhite + "bye" + kYellow);
        EXPECT_EQ(machine.Elapsed(), sim::Seconds(1));
    }
}

TEST_F(OperatorChatTest, CallerEscapeInsideABurstDoesNotEndTheChat) {
    machine.line.AddInput(At(sim::Seconds(1)), "a\x1b" "b");
    machine.terminal.AddKey(At(sim::Seconds(30)), keys::Escape);

    door::DOCHAT();

    EXPECT_EQ(machine.TakeReceived(), kGreeting + kWhite + "ab" + kGreen + kYellow);
    EXPECT_EQ(machine.Elapsed(), sim::Seconds(30));
}

TEST_F(OperatorChatTest, F10InsideTheChatDoesNothing) {
    machine.terminal.AddKey(At(sim::Seconds(1)), keys::F10);
    machine.terminal.AddText(At(sim::Seconds(2)), "x");
    machine.terminal.AddKey(At(sim::Seconds(3)), keys::Escape);

    door::DOCHAT();

    const std::string received = machine.TakeReceived();
    EXPECT_EQ(Count(received, "Hi, This is"), 1u);
    EXPECT_EQ(received, kGreeting + kGreen + kGreen + "x" + kGreen + kYellow);
}

TEST_F(OperatorChatTest, F8InsideTheChatEndsTheCall) {
    machine.terminal.AddText(At(sim::Seconds(1)), "one moment");
    machine.terminal.AddKey(At(sim::Seconds(2)), keys::F8);

    EXPECT_EQ(ExitCodeOf([] { door::DOCHAT(); }), 0);

    const std::string received = machine.TakeReceived();
    EXPECT_NE(received.find("one moment"), std::string::npos);
    EXPECT_NE(received.find("Returning You To The BBS"), std::string::npos);
    EXPECT_EQ(received.substr(received.size() - 26), "Returning to Test Board.\r\n");
}

TEST_F(OperatorChatTest, PageKeysInsideTheChatDrawTheirPage) {
    machine.terminal.AddKey(At(sim::Seconds(1)), keys::PgDn);
    machine.terminal.AddKey(At(sim::Seconds(2)), keys::Escape);
    door::DOCHAT();
    EXPECT_EQ(session.clockShown, 0);
    EXPECT_EQ(sim::ScreenRowText(machine.Screen(), 24), door::StatusPageRows(4).row24);
}

// With localMode set the chat reads the local keyboard only: what the caller sent waits.
TEST_F(OperatorChatTest, LocalModeReadsOnlyTheKeyboard) {
    machine.line.AddInput(At(sim::Seconds(1)), "caller");
    machine.terminal.AddText(At(sim::Seconds(2)), "ok");
    machine.terminal.AddKey(At(sim::Seconds(3)), keys::Escape);
    session.localMode = 1;

    door::DOCHAT();

    EXPECT_EQ(machine.TakeReceived(), "");
    EXPECT_NE(sim::FindRow(machine.Screen(), "Hi, This is Jane Doe"), -1);
    EXPECT_EQ(sim::FindRow(machine.Screen(), "caller"), -1);
    EXPECT_NE(sim::FindRow(machine.Screen(), "ok"), -1);
    session.localMode = 0;
    EXPECT_EQ(drivers::SerialReceiveEmpty(), 0);
}

}  // namespace
