// --notify COMMAND as a sysop uses it: the command hears of the call's start and end with the
// call's facts in its environment, never holds up the door, and a command that cannot run is
// reported while the call goes on.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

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

// A command that cannot be run is one line in the report file, and the call goes on.
TEST(Notify, ACommandThatCannotRunIsOneReportLineAndTheCallGoesOn) {
    TempDir dir;
    dir.CopyExamplesForACaller("50");
    DoorOnSocket call(dir, {"--notify", "/nonexistent/notify-the-sysop"});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received;
    ASSERT_TRUE(WaitUntil([&] { return dir.Exists("velora-report.log"); }));
    call.pair.Send("bye\r\r");
    ASSERT_TRUE(call.pair.ReadUntil(kReturning)) << call.pair.received;
    EXPECT_EQ(call.door.Wait().code, 0);
    ASSERT_TRUE(WaitUntil([&] {
        return dir.Read("velora-report.log").find("end event") != std::string::npos;
    }));
    // The shell's own words go to the report file too, as the command's output; the door's
    // line does not repeat the command, which may hold a token.
    const std::string reports = dir.Read("velora-report.log");
    std::vector<std::string> doorLines;
    for (size_t at = 0; at < reports.size();) {
        const size_t end = reports.find('\n', at);
        const std::string line = reports.substr(at, end - at);
        if (line.find(" velora[") != std::string::npos) doorLines.push_back(line);
        at = end == std::string::npos ? reports.size() : end + 1;
    }
    ASSERT_EQ(doorLines.size(), 2u) << reports;
    EXPECT_NE(doorLines[0].find("the notify command failed for the start event (exit status 127)"), std::string::npos)
        << doorLines[0];
    EXPECT_NE(doorLines[1].find("the notify command failed for the end event (exit status 127)"), std::string::npos)
        << doorLines[1];
    for (const std::string& line : doorLines) EXPECT_EQ(line.find("notify-the-sysop"), std::string::npos) << line;
}

}  // namespace
}  // namespace e2e
