// DOORIO: the key poll's order and case rules, line breaks that serve or swallow waiting keys,
// the erase unit, the bell, colour sequences only for ANSI callers, the clear screen, and the
// two waits beside GetKey.
#include "door/doorio.h"

#include <gtest/gtest.h>

#include <string>

#include "door/caller_keys.h"
#include "door/session.h"
#include "door/timing.h"
#include "door_machine.h"
#include "drivers/console.h"
#include "drivers/serial.h"

namespace {

using door::session;
namespace keys = sim::keys;

class DoorIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        door::InitClock();
        session.minutesRemaining = 60;
        session.sessionStart = door::GETTIME();
        session.pageLength = 24;
        session.clearScreenText = "\x1b[2J";
        drivers::SetCarrierLostExit(door::CARRIER);
        drivers::ConsoleSetLocalFlag(&session.localMode);
        ASSERT_EQ(drivers::SerialOpenUart(0, 2400, 0, 0), 0);
        ASSERT_EQ(drivers::SerialSetLine(0, 8), 0);
        session.localMode = 0;
    }
    void TearDown() override { drivers::SerialClose(); }

    void Caller(const std::string& bytes) { machine.line->AddInput(machine.clock.Now(), bytes); }
    void Key(uint16_t keyWord) { machine.terminal->AddKey(machine.clock.Now(), keyWord); }
    const std::string& Sent() { return machine.line->Received(); }

    doortest::DoorMachine machine{{.withLine = true}};
};

TEST_F(DoorIoTest, CallerLettersAreCapitalsUntilTheCaseIsKeptOrInChat) {
    struct Case {
        int16_t keepLowerCase, chatActive;
        int16_t expected;
    };
    const Case cases[] = {{0, 0, 'A'}, {1, 0, 'a'}, {0, 1, 'a'}, {1, 1, 'a'}};
    for (const Case& c : cases) {
        session.keepLowerCase = c.keepLowerCase;
        session.chatActive = c.chatActive;
        Caller("a");
        EXPECT_EQ(door::GetKey(), c.expected) << c.keepLowerCase << c.chatActive;
        Key(keys::Char('z'));
        EXPECT_EQ(door::GetKey(), c.expected + ('z' - 'a')) << "local key, " << c.keepLowerCase << c.chatActive;
    }
    session.keepLowerCase = 0;
    Caller("{");
    EXPECT_EQ(door::GetKey(), '{') << "only a to z change";
}

TEST_F(DoorIoTest, CallerByteComesBeforeTheLocalKey) {
    Key(keys::Char('l'));
    Caller("c");
    EXPECT_EQ(door::GetKey(), 'C');
    EXPECT_EQ(door::GetKey(), 'L');
    EXPECT_EQ(door::GetKey(), 0);
}

TEST_F(DoorIoTest, LocalKeyGoesFirstOnceItHasWaitedATenthOfASecondBehindTheCaller) {
    // A caller who never pauses: a byte waits at every poll, polls 10 ms apart.
    Caller(std::string(100, 'c'));
    Key(keys::Char('l'));
    int callerBytesFirst = 0;
    int16_t key = 0;
    while ((key = door::GetKey()) == 'C' && callerBytesFirst < 100) {
        ++callerBytesFirst;
        machine.clock.Advance(10000);
    }
    EXPECT_EQ(key, 'L');
    EXPECT_GE(callerBytesFirst, 10);
    EXPECT_LE(callerBytesFirst, 11);
    // Then the caller's bytes again, and a new key waits its own tenth of a second.
    EXPECT_EQ(door::GetKey(), 'C');
    Key(keys::Char('m'));
    EXPECT_EQ(door::GetKey(), 'C');
}

TEST_F(DoorIoTest, WhileASendWaitsOnlyF8AndTheTimeLimitAreServed) {
    Key(keys::F8);
    door::ServeWhileSending();
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), keys::F8) << "nothing is served during start-up";
    (void)drivers::ConsoleReadKey();

    EXPECT_EQ(door::GetKey(), 0);   // the door is up
    Key(keys::Char('q'));
    door::ServeWhileSending();
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), keys::Char('q')) << "other keys wait for GetKey";
    (void)drivers::ConsoleReadKey();

    Key(keys::F8);
    EXPECT_EQ(machine.ExitCodeOf([] { door::ServeWhileSending(); }), 0);
    EXPECT_NE(Sent().find("Returning You To The BBS"), std::string::npos) << Sent();
}

TEST_F(DoorIoTest, WhileASendWaitsTheTimeLimitEndsTheCall) {
    EXPECT_EQ(door::GetKey(), 0);
    session.expiredText = "Your Time Has Expired!";
    session.minutesRemaining = 0;
    EXPECT_EQ(machine.ExitCodeOf([] { door::ServeWhileSending(); }), 0);
    EXPECT_NE(Sent().find("Your Time Has Expired!"), std::string::npos) << Sent();
}

TEST_F(DoorIoTest, ByteValuesAtTheEdges) {
    Caller(std::string("\0", 1));
    EXPECT_EQ(door::GetKey(), 0) << "a received 0 is the same as nothing";
    Caller("\xff");
    EXPECT_EQ(door::GetKey(), 255) << "a caller's 255 comes through";
    Key(0x00FF);
    EXPECT_EQ(door::GetKey(), 0) << "a local 255 gives 0";
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), 0) << "and is taken";
    Key(keys::Enter);
    EXPECT_EQ(door::GetKey(), 13);
}

TEST_F(DoorIoTest, KeysThatAreNoHotKeysAreTakenAndGiveZero) {
    const uint16_t others[] = {keys::F1, keys::F2, keys::F3, keys::F4, keys::F6, keys::F7, keys::F9, keys::PgUp,
                               keys::Left, keys::Right};
    for (uint16_t key : others) {
        Key(key);
        EXPECT_EQ(door::GetKey(), 0) << std::hex << key;
        EXPECT_EQ(drivers::ConsoleKeyWaiting(), 0) << std::hex << key;
    }
}

TEST_F(DoorIoTest, LocalModeReadsOnlyTheKeyboardAndSendsNothing) {
    session.localMode = 1;
    Caller("c");
    Key(keys::Char('l'));
    EXPECT_EQ(door::GetKey(), 'L');
    EXPECT_EQ(door::GetKey(), 0);
    door::ShowText("local", 1, 1);
    door::ClearScreens();
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(drivers::SerialReceiveEmpty(), 0) << "the caller's byte still waits";
}

TEST_F(DoorIoTest, LineBreakSwallowsTypedAheadKeysOnlyWithoutPaging) {
    const std::pair<int16_t, int16_t> cases[] = {{0, 0}, {24, 'X'}};
    for (const auto& [pageLength, next] : cases) {
        session.pageLength = pageLength;
        Caller("x");
        door::NewLines(1);
        EXPECT_EQ(door::GetKey(), next) << "page length " << pageLength;
        Key(keys::Char('q'));
        door::NewLines(1);
        EXPECT_EQ(drivers::ConsoleKeyWaiting() != 0, pageLength != 0) << "local key, page length " << pageLength;
        while (door::GetKey() != 0) {
        }
    }
}

TEST_F(DoorIoTest, LineBreakServesWaitingFunctionKeysAndKeepsOthers) {
    session.pageLength = 0;
    Key(keys::F3);
    door::NewLines(1);
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), 0) << "F3 went through GetKey";
    Key(keys::Left);
    door::NewLines(1);
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), keys::Left) << "a key without a character code is never swallowed";
    // Nor is the caller's letter behind it, one whose bytes the key poll holds back included.
    (void)drivers::ConsoleReadKey();
    Caller("\xC3");
    EXPECT_EQ(door::GetKey(), 0) << "the rest of the letter may still come";
    Key(keys::Left);
    door::NewLines(1);
    EXPECT_EQ(drivers::ConsoleKeyWaiting(), keys::Left);
    EXPECT_EQ(door::HeldCallerByte(), 0xC3);
}

TEST_F(DoorIoTest, OutputRoutinesSendExactlyTheirBytes) {
    struct Case {
        const char* name;
        void (*run)();
        std::string sent;
    };
    const Case cases[] = {
        {"NewLines 0 writes one", [] { door::NewLines(0); }, "\r\n"},
        {"NewLines 3", [] { door::NewLines(3); }, "\r\n\r\n\r\n"},
        {"EraseChars 0 erases one", [] { door::EraseChars(0); }, "\b \b"},
        {"EraseChars 3", [] { door::EraseChars(3); }, "\b \b\b \b\b \b"},
        {"ShowText bell 1", [] { door::ShowText("hi", 1, 0); }, "hi\x07"},
        {"ShowText bell 2 rings none", [] { door::ShowText("hi", 2, 2); }, "hi"},
        {"ShowText break then bell", [] { door::ShowText("hi", 1, 1); }, "hi\r\n\x07"},
        {"WriteAnsi without ANSI", [] { door::WriteAnsi("\x1b[0;1;32m"); }, ""},
        {"WriteAnsi with ANSI", [] { session.ansiGraphics = 1; door::WriteAnsi("\x1b[0;1;32m"); }, "\x1b[0;1;32m"},
        {"ClearScreens without ANSI", [] { door::ClearScreens(); }, "\x0c"},
        {"ClearScreens with ANSI", [] { session.ansiGraphics = 1; door::ClearScreens(); }, "\x1b[2J"},
    };
    for (const Case& c : cases) {
        session.ansiGraphics = 0;
        machine.line->ClearReceived();
        c.run();
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

TEST_F(DoorIoTest, WriteAnsiWithoutAnsiLeavesTheLocalScreenAlone) {
    drivers::ConsoleWrite("abc");
    const pc::ScreenState before = machine.Screen();
    door::WriteAnsi("\x1b[2J\x1b[0;1;31mred");
    EXPECT_EQ(machine.Screen().cells, before.cells);
    EXPECT_EQ(machine.Cursor(), std::make_pair(0, 3));
}

TEST_F(DoorIoTest, ClearScreensKeepsTheStatusArea) {
    drivers::ConsoleSetCursor(0x1700);
    drivers::ConsoleWriteAt("status");
    drivers::ConsoleSetCursor(0x0500);
    drivers::ConsoleWrite("window");
    door::ClearScreens();
    EXPECT_EQ(machine.Row(5), "");
    EXPECT_EQ(machine.Row(23), "status");
    EXPECT_EQ(machine.Cursor(), std::make_pair(0, 0));
}

TEST_F(DoorIoTest, DelayStepsKeepAnAbsoluteDeadline) {
    const pc::LocalMicros start = machine.clock.Now();
    for (int i = 0; i < 100; ++i) door::DelaySteps(3);
    EXPECT_EQ(machine.clock.Now() - start, sim::Micros(30000));
    door::DelaySteps(0);
    door::DelaySteps(-5);
    EXPECT_EQ(machine.clock.Now() - start, sim::Micros(30000));
    // After a long break the deadline starts from now again instead of rushing to catch up.
    machine.clock.Advance(sim::Seconds(2));
    const pc::LocalMicros later = machine.clock.Now();
    door::DelaySteps(5);
    EXPECT_EQ(machine.clock.Now() - later, sim::Micros(500));
}

TEST_F(DoorIoTest, IdleWaitLastsTenMillisecondsOrUntilInputArrives) {
    pc::LocalMicros start = machine.clock.Now();
    door::IdleWait();
    EXPECT_EQ(machine.clock.Now() - start, sim::Millis(10));
    start = machine.clock.Now();
    machine.terminal->AddKey(start + sim::Millis(4), keys::Char('k'));
    door::IdleWait();
    EXPECT_EQ(machine.clock.Now() - start, sim::Millis(4));
}

}  // namespace

namespace {

// A long idle stands for the quiet passes it lasted and ends at the next whole second, so the
// clock-driven checks of the next pass run on time.
TEST_F(DoorIoTest, LongIdleStandsForItsPassesAndEndsAtTheNextWholeSecond) {
    machine.clock.Advance(sim::Millis(1000 - machine.clock.Now() / 1000 % 1000));   // on a whole second
    machine.clock.Advance(sim::Millis(250));
    pc::LocalMicros start = machine.clock.Now();
    EXPECT_EQ(door::IdleWait(door::kMostIdlePasses), 75);
    EXPECT_EQ(machine.clock.Now() - start, sim::Millis(750));
    start = machine.clock.Now();
    EXPECT_EQ(door::IdleWait(7), 7);
    EXPECT_EQ(machine.clock.Now() - start, sim::Millis(70));
    start = machine.clock.Now();
    machine.terminal->AddKey(start + sim::Millis(33), keys::Char('k'));
    EXPECT_EQ(door::IdleWait(door::kMostIdlePasses), 3);
    EXPECT_EQ(machine.clock.Now() - start, sim::Millis(33));
}

// An idle door wakes once a second, whatever the phase of its passes against the whole
// seconds: a pass begun a few milliseconds before a wait does not end the wait short of the
// next whole second and leave a second, short wait to finish the pass.
TEST_F(DoorIoTest, AnIdleDoorWakesOnceASecond) {
    machine.clock.Advance(sim::Millis(1000 - machine.clock.Now() / 1000 % 1000));
    machine.clock.Advance(sim::Micros(250'300));   // passes out of step with the milliseconds too
    const pc::LocalMicros start = machine.clock.Now();
    int64_t passes = 0;
    for (int wakeUp = 1; wakeUp <= 60; ++wakeUp) {
        EXPECT_EQ(door::GetKey(), 0);
        passes += door::IdleWait(door::kMostIdlePasses);
        EXPECT_EQ(machine.clock.Now() % sim::Seconds(1), 0) << "wake-up " << wakeUp;
    }
    EXPECT_EQ(machine.clock.Now() - start, sim::Seconds(60) - sim::Micros(250'300));
    // The passes follow the clock all the same.
    EXPECT_NEAR(double(passes), 5975.0, 1.0);
}

// A byte the UART took from the line at the service point before the wait must not sit in
// the receive ring while the door idles.
TEST_F(DoorIoTest, IdleReturnsAtOnceWhenTheCallersByteCameInJustBefore) {
    Caller("x");
    const pc::LocalMicros start = machine.clock.Now();
    door::IdleWait(door::kMostIdlePasses);
    EXPECT_EQ(machine.clock.Now(), start);
    EXPECT_EQ(door::GetKey(), 'X');
}

// Silence is counted by the clock: wake-ups by caller bytes that carry no key (NULs every 5 ms)
// end waits early, and the passes the waits give add up to the time that went by, not to the
// number of wake-ups. A key starts a pass afresh.
TEST_F(DoorIoTest, IdlePassesFollowTheClockUnderWakeUpsThatCarryNoKey) {
    const pc::LocalMicros start = machine.clock.Now();
    for (pc::LocalMicros at = 0; at < sim::Seconds(2); at += sim::Millis(5)) machine.line->AddInput(start + at, std::string(1, '\0'));
    int64_t passes = 0;
    int wakeUps = 0;
    while (machine.clock.Now() - start < sim::Seconds(2)) {
        EXPECT_EQ(door::GetKey(), 0);
        passes += door::IdleWait(door::kMostIdlePasses);
        ++wakeUps;
    }
    EXPECT_GE(wakeUps, 300);
    EXPECT_NEAR(double(passes), 200.0, 1.0);

    // One pass, left half done by a wake-up, is finished by the next wait; a key in between
    // starts a new one.
    const pc::LocalMicros quiet = machine.clock.Now() + sim::Seconds(1);
    machine.clock.Advance(quiet - machine.clock.Now());
    machine.line->AddInput(machine.clock.Now() + sim::Millis(4), std::string(1, '\0'));
    EXPECT_EQ(door::IdleWait(), 0);
    EXPECT_EQ(door::GetKey(), 0);
    pc::LocalMicros from = machine.clock.Now();
    EXPECT_EQ(door::IdleWait(), 1);
    EXPECT_EQ(machine.clock.Now() - from, sim::Millis(6));
    machine.line->AddInput(machine.clock.Now() + sim::Millis(4), "k");
    EXPECT_EQ(door::IdleWait(), 0);
    EXPECT_EQ(door::GetKey(), 'K');
    from = machine.clock.Now();
    EXPECT_EQ(door::IdleWait(), 1);
    EXPECT_EQ(machine.clock.Now() - from, sim::Millis(10));
}

}  // namespace
