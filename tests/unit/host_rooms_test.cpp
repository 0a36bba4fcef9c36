// host/'s rooms keep their order (scripts/check-host-rooms.sh): the tree as it is passes, and
// an include planted in a copy of host/ that reaches up a room makes the check fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(VELORA_SOURCE_DIR) / "src";
const fs::path kCheck = fs::path(VELORA_SOURCE_DIR) / "scripts" / "check-host-rooms.sh";

struct CheckRun {
    bool passed = false;
    std::string output;
};

// Runs the check on a source tree; its output goes through a file in the tree's parent.
CheckRun RunCheck(const fs::path& source) {
    // The log lies beside the tree, not in it, so the check doesn't scan its own output. For
    // root_/src it is root_/check.log, and each run truncates it.
    const fs::path log = source.parent_path() / "check.log";
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    sim::ChildSpec spec;
    spec.argv = {"/bin/bash", kCheck.string(), source.string()};
    // Both streams share one descriptor, so a message on either one ends up in the log.
    spec.out = spec.err = sim::ChildStream::Of(fd);
    sim::ChildProcess check(spec);
    close(fd);
    EXPECT_TRUE(check.Started());
    // A poll with no descriptors merely sleeps. The output goes to a file, so there is no pipe to
    // drain while waiting.
    const sim::ExitStatus& status = check.Wait(60000, [](int timeoutMs) { poll(nullptr, 0, timeoutMs); });
    std::ifstream in(log);
    // A pass needs both a normal exit and code 0. The log is read only after the wait, when the
    // script has finished writing.
    return {status.exited && status.code == 0,
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

// Each test works on its own copy of host/, so planted files never touch the real sources.
class HostRoomsTest : public ::testing::Test {
protected:
    HostRoomsTest() {
        // The process id keeps test processes running at the same time apart; the removal below
        // clears leftovers from an earlier process with the same id.
        root_ = fs::temp_directory_path() / ("velora-host-rooms-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "src");
        fs::copy(kSource / "host", root_ / "src" / "host", fs::copy_options::recursive);
    }
    ~HostRoomsTest() override { fs::remove_all(root_); }

    void Plant(const std::string& file, const std::string& text) {
        const fs::path path = root_ / "src" / "host" / file;
        fs::create_directories(path.parent_path());
        // Append mode creates a missing file and adds to the end of an existing one.
        std::ofstream(path, std::ios::app) << text;
    }
    CheckRun Check() { return RunCheck(root_ / "src"); }

    fs::path root_;
};

TEST_F(HostRoomsTest, TheTreeAsItIsPasses) {
    const CheckRun run = RunCheck(root_ / "src");
    EXPECT_TRUE(run.passed) << run.output;
}

TEST_F(HostRoomsTest, AnIncludeThatReachesUpARoomFails) {
    struct Case {
        const char* file;
        const char* include;
    };
    // Each case reaches one step up the order system, line, terminal, operator, host/ itself.
    const Case cases[] = {
        {"system/planted.cpp", "host/line/lines.h"},
        {"line/planted.cpp", "host/terminal/terminal.h"},
        {"terminal/planted.h", "host/operator/operator_wire.h"},
        {"operator/planted.cpp", "host/program.h"},
    };
    for (const Case& c : cases) {
        // Without a fresh copy, the file planted by the previous case would still be there and
        // could cause the failure by itself.
        fs::remove_all(root_ / "src" / "host");
        fs::copy(kSource / "host", root_ / "src" / "host", fs::copy_options::recursive);
        Plant(c.file, std::string("#include \"") + c.include + "\"\n");
        const CheckRun run = Check();
        EXPECT_FALSE(run.passed) << c.file << " including " << c.include;
        // The output must name the planted file, so a script that fails for another reason doesn't
        // satisfy the test.
        EXPECT_NE(run.output.find("host/" + std::string(c.file)), std::string::npos) << run.output;
    }
}

TEST_F(HostRoomsTest, AnIncludeDownwardsOrWithinARoomPasses) {
    Plant("operator/planted.cpp", "#include \"host/system/owned_fd.h\"\n#include \"host/line/lines.h\"\n");
    Plant("line/planted.cpp", "#  include \"host/line/fd_line.h\"\n");
    Plant("planted.cpp", "#include \"host/operator/operator_wire.h\"\n");
    const CheckRun run = Check();
    EXPECT_TRUE(run.passed) << run.output;
}

TEST_F(HostRoomsTest, ARoomWithoutAFloorFails) {
    // The include points down to system, as operator's does in the test above, so the unknown room
    // is what has to fail.
    Plant("sound/bell.cpp", "#include \"host/system/owned_fd.h\"\n");
    const CheckRun run = Check();
    EXPECT_FALSE(run.passed);
    EXPECT_NE(run.output.find("host/sound/"), std::string::npos) << run.output;
}

}  // namespace
