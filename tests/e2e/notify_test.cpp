// --notify COMMAND as a sysop uses it: the command hears of the call's start and end with the
// call's facts in its environment, never holds up the door, and a command that cannot run is
// reported while the call goes on.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kGreetingEnd = "\r\n\r\n\x1b[0;1;37m";
const std::string kReturning = "Returning to";

// Each event appends its VELORA_ variables and a line of dashes to events.txt.
const std::string kRecordEvents = "env | grep ^VELORA_ | sort >> events.txt; echo --- >> events.txt";

TEST(Notify, TheCommandHearsOfTheStartAndTheEndWithTheCallersName) {
    TempDir dir;
    dir.CopyExamplesForACaller("50");
    DoorOnSocket call(dir, {"--notify", kRecordEvents});
    ASSERT_TRUE(call.door.Started());
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received;
    call.pair.Send("bye\r\r");
    ASSERT_TRUE(call.pair.ReadUntil(kReturning)) << call.pair.received;
    const ExitStatus status = call.door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);

    ASSERT_TRUE(WaitUntil([&] {
        const std::string events = dir.Exists("events.txt") ? dir.Read("events.txt") : "";
        return events.find("---\n") != events.rfind("---\n");
    })) << (dir.Exists("events.txt") ? dir.Read("events.txt") : "no events");
    const std::string events = dir.Read("events.txt");
    const std::string start = events.substr(0, events.find("---\n"));
    const std::string end = events.substr(events.find("---\n") + 4);
    EXPECT_NE(start.find("VELORA_EVENT=start\n"), std::string::npos) << start;
    EXPECT_NE(start.find("VELORA_CALLER=JOHN SMITH\n"), std::string::npos) << start;
    EXPECT_NE(start.find("VELORA_BBS=The Test BBS\n"), std::string::npos) << start;
    EXPECT_NE(start.find("VELORA_NODE=1\n"), std::string::npos) << start;
    EXPECT_EQ(start.find("VELORA_END="), std::string::npos) << start;
    EXPECT_NE(end.find("VELORA_EVENT=end\n"), std::string::npos) << end;
    EXPECT_NE(end.find("VELORA_END=bye\n"), std::string::npos) << end;
    EXPECT_NE(end.find("VELORA_CALLER=JOHN SMITH\n"), std::string::npos) << end;
}

TEST(Notify, ALostCarrierIsTheWayTheCallEnded) {
    TempDir dir;
    dir.CopyExamplesForACaller("50");
    DoorOnSocket call(dir, {"--notify", kRecordEvents});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received;
    call.pair.CloseCallerEnd();
    EXPECT_EQ(call.door.Wait().code, 0);
    ASSERT_TRUE(WaitUntil([&] {
        return dir.Exists("events.txt") && dir.Read("events.txt").find("VELORA_END=") != std::string::npos;
    }));
    EXPECT_NE(dir.Read("events.txt").find("VELORA_END=lost carrier\n"), std::string::npos) << dir.Read("events.txt");
}

// A command that sleeps far longer than the door's end takes: the door's output pipes close
// when the door ends (the command holds none of them) and the command is still running then.
TEST(Notify, ACommandThatSleepsDoesNotHoldTheDoorsEnd) {
    TempDir dir;
    dir.CopyExamplesForACaller("50");
    DoorOnSocket call(dir, {"--notify", "[ \"$VELORA_EVENT\" = start ] && echo $$ > sleeper && exec sleep 600"});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received;
    ASSERT_TRUE(WaitUntil([&] { return dir.Exists("sleeper") && !dir.Read("sleeper").empty(); }));
    const pid_t sleeper = std::stoi(dir.Read("sleeper"));
    call.pair.Send("bye\r\r");
    const ExitStatus status = call.door.Wait();
    EXPECT_FALSE(status.timedOut);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(kill(sleeper, 0), 0) << "the start event's command was ended with the door";
    kill(sleeper, SIGKILL);
}

}  // namespace
}  // namespace e2e
