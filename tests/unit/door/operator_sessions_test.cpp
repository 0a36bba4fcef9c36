// Whole-program runs in virtual time: the operator's hot-keys, the time limit and the operator
// chat as the caller and the operator see them through a complete call.
#include <gtest/gtest.h>

#include <string>

#include "support/session.h"

namespace {

using sim::Millis;
using sim::Minutes;
using sim::Seconds;
namespace keys = sim::keys;

const std::string kWarning = "You Have Less Than 5 Minutes Left!";
const std::string kExpired = "Your Time Has Expired!";
const std::string kReturning = "Returning to Test Board.\r\n";
const std::string kChatGreeting = "Hi, This is Jane Doe";

size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A remote caller on COM1 with the given minutes left; the persona greets with "May I help you?".
struct RemoteCall {
    explicit RemoteCall(const std::string& minutes, const std::string& typingSpeed = "3000") {
        sim::DropFile drop;
        drop.port = "COM1:";
        drop.minutes = minutes;
        sim::ConfigFile config;
        config.typingSpeed = typingSpeed;
        options.files = sim::StandardFiles(drop, config);
        options.withLine = true;
        options.random = &random;
        options.timeLimit = Minutes(120);
    }
    RemoteCall& Key(pc::LocalMicros at, uint16_t key) {
        options.keys.push_back({at, key});
        return *this;
    }
    RemoteCall& Caller(pc::LocalMicros at, const std::string& bytes) {
        options.callerInput.push_back({at, bytes});
        return *this;
    }
    sim::SessionResult Run() {
        sim::SessionResult result = sim::RunSession(options);
        EXPECT_FALSE(result.timeLimitReached) << result.timeLimitReason;
        EXPECT_EQ(result.exitCode, 0);
        return result;
    }
    sim::ScriptedRandom random{{sim::ScriptedRandom::For(8, 10)}, 0.5};
    sim::SessionOptions options;
};

// With a slow typing speed the silence nudges come only after 1000 seconds, so the time limit
// is what ends these calls.
TEST(OperatorSessionTest, ThreeUpPressesAddFifteenMinutes) {
    const auto plain = RemoteCall("1", "100000").Run();
    // Half a minute left rounds to none: the first poll after 30 seconds ends the call.
    EXPECT_GE(plain.elapsed, Seconds(30));
    EXPECT_LT(plain.elapsed, Seconds(40));

    const auto given = RemoteCall("1", "100000")
                           .Key(Seconds(1), keys::Up)
                           .Key(Seconds(1), keys::Up)
                           .Key(Seconds(1), keys::Up)
                           .Run();
    // 16 minutes: expired at the first poll once 15.5 of them are used.
    EXPECT_GE(given.elapsed, Seconds(930));
    EXPECT_LT(given.elapsed, Seconds(932));
    EXPECT_EQ(Count(given.callerReceived, kExpired), 1u);
    // Warned at the first poll with one minute; the time given later brings no second warning.
    EXPECT_EQ(Count(given.callerReceived, kWarning), 1u);
    EXPECT_TRUE(EndsWith(given.callerReceived, kReturning));
}

TEST(OperatorSessionTest, DownDrivesTheTimeToNoneAndTheNextPollExpiresIt) {
    const auto result = RemoteCall("10").Key(Seconds(2), keys::Down).Key(Seconds(2), keys::Down).Run();
    const std::string& received = result.callerReceived;
    // Five minutes after the first press: the warning; none after the second: the end.
    const size_t warning = received.find(kWarning);
    const size_t expired = received.find(kExpired);
    ASSERT_NE(warning, std::string::npos);
    ASSERT_NE(expired, std::string::npos);
    EXPECT_LT(warning, expired);
    EXPECT_LT(result.elapsed, Seconds(5));
    EXPECT_TRUE(EndsWith(received, "\x1b[0;1;31m\r\n\r\nYour Time Has Expired!\r\n\x1b[0;1;33m"
                                   "\x1b[0;1;33m\r\n\r\nReturning to Test Board.\r\n"));
}

TEST(OperatorSessionTest, CallerWithFiveMinutesIsWarnedAtTheFirstPoll) {
    const auto result = RemoteCall("5").Key(Seconds(20), keys::F8).Run();
    const std::string& received = result.callerReceived;
    const size_t warning = received.find(kWarning);
    ASSERT_NE(warning, std::string::npos);
    EXPECT_LT(warning, received.find("May I help you?"));
    EXPECT_EQ(Count(received, kWarning), 1u);
    EXPECT_NE(received.find("Returning You To The BBS"), std::string::npos);
}

TEST(OperatorSessionTest, CallerWithNoMinutesIsReturnedAtTheFirstPoll) {
    const auto result = RemoteCall("0").Run();
    EXPECT_NE(result.callerReceived.find(kExpired), std::string::npos);
    EXPECT_EQ(result.callerReceived.find("May I help you?"), std::string::npos);
    EXPECT_TRUE(EndsWith(result.callerReceived, kReturning));
    EXPECT_LT(result.elapsed, Seconds(3));
}

TEST(OperatorSessionTest, LocalCallWithFewMinutesIsNeverWarned) {
    sim::DropFile drop;
    drop.minutes = "3";
    sim::SessionOptions options;
    options.files = sim::StandardFiles(drop);
    options.keys = {{Seconds(20), keys::F8}};
    const auto result = sim::RunSession(options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(sim::FindRow(result.screen, kWarning), -1);
    EXPECT_EQ(result.callerReceived, "");
}

// Eight minutes in chat with ten left: without the credit the caller would be warned after it.
TEST(OperatorSessionTest, TimeInTheOperatorChatIsCredited) {
    const auto result = RemoteCall("10")
                            .Key(Seconds(5), keys::F10)
                            .Key(Seconds(5) + Minutes(8), keys::Escape)
                            .Key(Seconds(10) + Minutes(8), keys::F8)
                            .Run();
    EXPECT_EQ(Count(result.callerReceived, kChatGreeting), 1u);
    EXPECT_EQ(result.callerReceived.find(kWarning), std::string::npos);
    EXPECT_NE(result.callerReceived.find("Returning You To The BBS"), std::string::npos);
}

TEST(OperatorSessionTest, TimeInTheShellIsCreditedAndTheOperatorComesBack) {
    RemoteCall call("10");
    call.Key(Seconds(5), keys::F5).Key(Seconds(20) + Minutes(8), keys::F8);
    call.options.onShell = [](sim::SessionContext& context, const std::string&) {
        context.clock.Advance(Minutes(8));
    };
    const auto result = call.Run();
    ASSERT_EQ(result.shellDirectories.size(), 1u);
    const std::string& received = result.callerReceived;
    EXPECT_NE(received.find("Jane Doe Has Exited To Dos, Please Wait ...\r\n\x07"), std::string::npos);
    EXPECT_NE(received.find("\r\nI'm Back!\r\n\x07"), std::string::npos);
    EXPECT_EQ(received.find(kWarning), std::string::npos);
    EXPECT_EQ(result.directory, "");
}

TEST(OperatorSessionTest, ShellThatCannotStartEndsTheCallThroughLeave) {
    RemoteCall call("10");
    call.Key(Seconds(5), keys::F5);
    call.options.shellResult = false;
    const auto result = call.Run();
    EXPECT_NE(result.callerReceived.find("Has Exited To Dos, Please Wait ..."), std::string::npos);
    EXPECT_EQ(result.callerReceived.find("I'm Back!"), std::string::npos);
    EXPECT_TRUE(EndsWith(result.callerReceived, kReturning));
    EXPECT_LT(result.elapsed, Seconds(8));
}

TEST(OperatorSessionTest, F10DuringTheChatDoesNothing) {
    const auto result = RemoteCall("30")
                            .Key(Seconds(5), keys::F10)
                            .Key(Seconds(8), keys::F10)
                            .Key(Seconds(9), keys::Char('k'))
                            .Key(Seconds(10), keys::Escape)
                            .Key(Seconds(15), keys::F8)
                            .Run();
    EXPECT_EQ(Count(result.callerReceived, kChatGreeting), 1u);
    // The operator's letter keeps its case in chat.
    EXPECT_NE(result.callerReceived.find("\x1b[0;1;32mk"), std::string::npos);
}

TEST(OperatorSessionTest, CallerEscapeEndsTheChatOnlyAsTheLastByteOfABurst) {
    // At the end of its burst: the chat is over, and what the caller types next is the
    // conversation's (upper-cased until the greeting is over, kept as typed after it).
    const auto ended = RemoteCall("30")
                           .Key(Seconds(5), keys::F10)
                           .Caller(Seconds(8), "ok\x1b")
                           .Key(Seconds(40), keys::F8)
                           .Run();
    const std::string& a = ended.callerReceived;
    EXPECT_NE(a.find("\x1b[0;1;37mok\x1b[0;1;33m"), std::string::npos);

    // In the middle of its burst: the chat goes on until the operator ends it.
    const auto going = RemoteCall("30")
                           .Key(Seconds(5), keys::F10)
                           .Caller(Seconds(8), "o\x1bk")
                           .Caller(Seconds(12), "more")
                           .Key(Seconds(20), keys::Escape)
                           .Key(Seconds(40), keys::F8)
                           .Run();
    const std::string& b = going.callerReceived;
    EXPECT_NE(b.find("\x1b[0;1;37mok\x1b[0;1;37mmore\x1b[0;1;32m\x1b[0;1;33m"), std::string::npos);
}

TEST(OperatorSessionTest, F8InsideTheChatEndsTheCall) {
    const auto result = RemoteCall("30").Key(Seconds(5), keys::F10).Key(Seconds(9), keys::F8).Run();
    const std::string& received = result.callerReceived;
    const size_t chat = received.find(kChatGreeting);
    const size_t leaving = received.find("Returning You To The BBS");
    ASSERT_NE(chat, std::string::npos);
    ASSERT_NE(leaving, std::string::npos);
    EXPECT_LT(chat, leaving);
    EXPECT_TRUE(EndsWith(received, kReturning));
    EXPECT_LT(result.elapsed, Seconds(13));
}

TEST(OperatorSessionTest, StatusPagesFollowTheOperatorsKeys) {
    const auto result = RemoteCall("30")
                            .Key(Seconds(5), keys::PgDn)
                            .Key(Seconds(6), keys::End)
                            .Key(Minutes(3), keys::F8)
                            .Run();
    // The key page stays, and no clock update writes into it.
    EXPECT_EQ(result.ScreenRow(23), "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat");
    EXPECT_EQ(sim::ScreenRowAttributes(result.screen, 24), std::string(80, '\x70'));
}

TEST(OperatorSessionTest, StatusClockAdvancesOnTheMainPage) {
    const auto result = RemoteCall("30", "100000").Key(Minutes(3) + Seconds(10), keys::F8).Run();
    // Started 14:05:00 and drawn then; three minutes of polls bring it to 14:08.
    EXPECT_EQ(result.ScreenRow(23).substr(67), "14:05  14:08");
}

}  // namespace
