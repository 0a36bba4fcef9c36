// --notify COMMAND as a sysop uses it: the command hears of the call's start and end with the
// call's facts in its environment, never holds up the door, and a command that cannot run is
// reported while the call goes on.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kGreetingEnd = "\r\n\r\n\x1b[0;1;37m";
const std::string kReturning = "Returning to";

// Each event appends its VELORA_ variables and a line of dashes to events.txt.
const std::string kRecordEvents = "env | grep ^VELORA_ | sort >> events.txt; echo --- >> events.txt";

// Waits until both events have been recorded whole: the end event's command runs after the door
// has gone, and the test's directory must outlast what it writes.
bool BothEventsRecorded(const TempDir& dir) {
    return WaitUntil([&] {
        const std::string events = dir.Exists("events.txt") ? dir.Read("events.txt") : "";
        return events.find("---\n") != events.rfind("---\n");
    });
}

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

    ASSERT_TRUE(BothEventsRecorded(dir)) << (dir.Exists("events.txt") ? dir.Read("events.txt") : "no events");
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
    ASSERT_TRUE(BothEventsRecorded(dir)) << (dir.Exists("events.txt") ? dir.Read("events.txt") : "no events");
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
    // Both events' watchers report (the start's command killed, the end's exit 1) before the
    // directory goes.
    EXPECT_TRUE(WaitUntil([&] {
        const std::string reports = dir.Exists("velora-report.log") ? dir.Read("velora-report.log") : "";
        return reports.find("for the start event") != std::string::npos &&
               reports.find("for the end event") != std::string::npos;
    })) << (dir.Exists("velora-report.log") ? dir.Read("velora-report.log") : "no reports");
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
    // The shell's own words go to the report file too, marked as the command's output; the
    // door's line does not repeat the command, which may hold a token. Every line names the
    // door's process id, not the watcher's.
    const std::string reports = dir.Read("velora-report.log");
    std::vector<std::string> doorLines, outputLines;
    for (size_t at = 0; at < reports.size();) {
        const size_t end = reports.find('\n', at);
        const std::string line = reports.substr(at, end - at);
        EXPECT_NE(line.find(" velora[" + std::to_string(call.door.pid()) + "]: "), std::string::npos) << line;
        (line.find(": notify output (") != std::string::npos ? outputLines : doorLines).push_back(line);
        at = end == std::string::npos ? reports.size() : end + 1;
    }
    ASSERT_EQ(doorLines.size(), 2u) << reports;
    ASSERT_EQ(outputLines.size(), 2u) << reports;
    EXPECT_NE(outputLines[0].find(": notify output (start): "), std::string::npos) << outputLines[0];
    EXPECT_NE(outputLines[1].find(": notify output (end): "), std::string::npos) << outputLines[1];
    EXPECT_NE(doorLines[0].find("the notify command failed for the start event (exit status 127)"), std::string::npos)
        << doorLines[0];
    EXPECT_NE(doorLines[1].find("the notify command failed for the end event (exit status 127)"), std::string::npos)
        << doorLines[1];
    for (const std::string& line : doorLines) EXPECT_EQ(line.find("notify-the-sysop"), std::string::npos) << line;
}


// What the command writes reaches the report file marked as its output, its control bytes
// visible, and no more than 64 kB of it per event: the rest is counted.
TEST(Notify, TheCommandsOutputIsMarkedVisibleAndBounded) {
    TempDir dir;
    dir.CopyExamplesForACaller("50");
    // 2,000 lines of 100 letters after one that would clear a screen that shows the file.
    const std::string command =
        "[ \"$VELORA_EVENT\" = start ] || exit 0; printf '\\033[2Jhello\\n'; "
        "i=0; while [ $i -lt 2000 ]; do echo xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; "
        "i=$((i+1)); done; echo done > finished";
    DoorOnSocket call(dir, {"--notify", command});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received;
    ASSERT_TRUE(WaitUntil([&] {
        return dir.Exists("velora-report.log") &&
               dir.Read("velora-report.log").find("more bytes of output not kept") != std::string::npos;
    }));
    call.pair.Send("bye\r\r");
    EXPECT_EQ(call.door.Wait().code, 0);
    const std::string reports = dir.Read("velora-report.log");
    const std::string prefix = " velora[" + std::to_string(call.door.pid()) + "]: notify output (start): ";
    EXPECT_NE(reports.find(prefix + "^[[2Jhello\n"), std::string::npos) << reports.substr(0, 300);
    EXPECT_EQ(reports.find('\x1b'), std::string::npos);
    size_t letters = 0, kept = 0;
    for (size_t at = 0; (at = reports.find(prefix + "xxxx", at)) != std::string::npos; ++at) ++letters;
    // The bound is on the text after the time, the process id and the node.
    const size_t marking = prefix.find("notify output");
    for (size_t at = 0; (at = reports.find(prefix, at)) != std::string::npos; ++at) {
        kept += reports.find('\n', at) - at - marking;
    }
    EXPECT_GT(letters, 100u);
    EXPECT_LT(letters, 2000u);
    EXPECT_LE(kept, 64u * 1024) << "more than the bound was kept";
    const std::string notKept = std::to_string((2000 - letters) * 101);
    EXPECT_NE(reports.find(prefix + "... " + notKept + " more bytes of output not kept\n"), std::string::npos)
        << reports.substr(reports.size() - std::min<size_t>(reports.size(), 300));
    EXPECT_TRUE(dir.Exists("finished")) << "the command was cut off";
}

// A node directory and an operator socket given relatively are told to the command as absolute
// paths, so that `velora attach $VELORA_NODE_DIR` works wherever the command runs.
TEST(Notify, TheNodeDirectoryAndTheOperatorSocketAreAbsolute) {
    TempDir dir;
    dir.CopyExamplesForACaller("50");
    DoorOnSocket call(dir, {"-n", ".", "-o", "velora.sock", "--notify", kRecordEvents});
    ASSERT_TRUE(call.pair.ReadUntil(kGreetingEnd)) << call.pair.received;
    ASSERT_TRUE(WaitUntil([&] { return dir.Exists("events.txt") && !dir.Read("events.txt").empty(); }));
    call.pair.Send("bye\r\r");
    EXPECT_EQ(call.door.Wait().code, 0);
    ASSERT_TRUE(BothEventsRecorded(dir)) << dir.Read("events.txt");
    const std::string events = dir.Read("events.txt");
    const std::string here = std::filesystem::canonical(dir.path()).string();
    EXPECT_NE(events.find("VELORA_NODE_DIR=" + here + "\n"), std::string::npos) << events;
    EXPECT_NE(events.find("VELORA_OPERATOR=" + here + "/velora.sock\n"), std::string::npos) << events;
}

// Under a BBS whose pseudo-terminal the door leads, the door's end hangs up everything still in
// its process group: the end event's process has left it before that can reach it. Many calls
// in a row, each ended as the BBS ends a door (SIGTERM) so that the door leaves at once, each
// with its end event.
TEST(Notify, EveryEndEventRunsWhenTheDoorLeadsItsTerminal) {
    TempDir dir;
    dir.CopyExamples();
    dir.Write("velora.cfg", ".\r\nThe Test BBS\r\n0\r\n0\r\nSTANDARD\r\nD000\r\n320\r\n0\r\nline 9\r\nVelora\r\n0\r\n");
    constexpr int kCalls = 100;
    for (int call = 0; call < kCalls; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        const std::string events = "events" + std::to_string(call) + ".txt";
        PtySession pty({"--notify", "echo $VELORA_EVENT >> " + events, "velora.cfg"}, dir.path());
        ASSERT_TRUE(pty.Started());
        ASSERT_TRUE(WaitUntil([&] { return dir.Exists(events) && dir.Read(events) == "start\n"; })) << pty.output();
        pty.Signal(SIGTERM);
        const ExitStatus status = pty.Wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0);
        ASSERT_TRUE(WaitUntil([&] { return dir.Read(events) == "start\nend\n"; })) << dir.Read(events);
    }
}

}  // namespace
}  // namespace e2e
