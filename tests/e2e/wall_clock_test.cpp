// The built binary on a wall clock that is stepped during the call (the clock set by hand, or by
// a time server): two hours forward, then two hours back. The caller with three minutes is not
// thrown out, and `velora who` shows the same time left throughout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kCallerColour = "\x1b[0;1;37m";
const std::string kCaller = "ANN EXAMPLE";

// The example's drop file for the caller on node 1 with three minutes left.
std::string DropFileWithThreeMinutes(const TempDir& dir) {
    std::string dropFile = dir.Read("DOOR.SYS");
    std::vector<std::string> lines;
    for (size_t at = 0; at < dropFile.size();) {
        const size_t end = dropFile.find("\r\n", at);
        lines.push_back(dropFile.substr(at, end - at));
        at = end == std::string::npos ? dropFile.size() : end + 2;
    }
    lines[0] = "COM1:";
    lines[3] = "1";
    lines[9] = kCaller;
    lines[17] = "180";
    lines[18] = "3";
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// Sets environment variables for its lifetime (the door started meanwhile inherits them).
class EnvironmentGuard {
public:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~EnvironmentGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }
private:
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// The door on the wall clock that the file shift moves.
Process StartOnShiftedClock(const TempDir& dir, const SpawnOptions& options) {
    EnvironmentGuard environment;
    environment.Set("LD_PRELOAD", VELORA_WALL_CLOCK_SHIFT);
    environment.Set("VELORA_TEST_WALL_CLOCK_SHIFT", dir.PathOf("shift"));
    // A sanitizer build's runtime does not insist on coming first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.Set("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    return Process(options);
}

// The time left `velora who` reports for the caller, or -1 when it does not list them.
int MinutesLeftShown(const TempDir& dir) {
    const RunResult who = RunBinary({"who", dir.PathOf("nodes")}, dir.path());
    // NODE, CALLER, IN DOOR, LEFT, ...
    const std::regex row("\\s+1\\s+" + kCaller + "\\s+\\S+\\s+(-?[0-9]+)\\s");
    std::smatch match;
    if (!std::regex_search(who.out, match, row)) {
        ADD_FAILURE() << who.out << who.err;
        return -1;
    }
    return std::stoi(match[1]);
}

TEST(WallClock, AStepOfTheWallClockCutsOrAddsNoMinute) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    const std::string node = dir.PathOf("nodes/node1");
    std::filesystem::create_directories(node);
    dir.Write("nodes/node1/DOOR.SYS", DropFileWithThreeMinutes(dir));
    dir.Write("shift", "0");

    SocketPair pair;
    SpawnOptions options;
    options.arguments = {"-n", node, "-o", "velora.sock", "--line", "fd:5", "--console", "none", "velora.cfg"};
    options.directory = dir.path();
    options.inheritFd = pair.door;
    options.inheritAs = 5;
    Process door = StartOnShiftedClock(dir, options);
    pair.CloseDoorEnd();
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(pair.ReadUntil(kCallerColour)) << pair.received << door.err();
    EXPECT_EQ(MinutesLeftShown(dir), 3);

    // After each step the caller's line is answered: the door has looked at the time left on
    // every poll since.
    size_t logLines = LogLines(dir.Read("velora.log")).size();
    for (const char* shift : {"7200", "-7200"}) {
        SCOPED_TRACE(std::string("wall clock shifted by ") + shift + " s");
        dir.Write("shift", shift);
        pair.received.clear();
        pair.Send("i love you\r\r");
        // The answer ends in the caller's colour (a door that ends sends none).
        ASSERT_TRUE(pair.ReadUntil(kCallerColour)) << pair.received;
        EXPECT_EQ(pair.received.find("Your Time Has Expired!"), std::string::npos) << pair.received;
        ASSERT_TRUE(WaitUntil([&] { return LogLines(dir.Read("velora.log")).size() >= logLines + 2; }))
            << dir.Read("velora.log") << pair.received;
        logLines = LogLines(dir.Read("velora.log")).size();
        EXPECT_EQ(MinutesLeftShown(dir), 3);
    }

    pair.CloseCallerEnd();
    door.Signal(SIGHUP);
    const ExitStatus status = door.Wait();
    EXPECT_EQ(status.code, 0) << door.err();
}

}  // namespace
}  // namespace e2e
