// `velora who` as a sysop with several nodes uses it: two doors on two node directories are
// both listed from their parent, with their callers, and a socket left by a door that is gone
// is listed as stale and left where it is.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/operator/operator_wire.h"

namespace e2e {
namespace {

const std::string kGreetingEnd = "\r\n\r\n\x1b[0;1;37m";

// The example's drop file for a caller of this name on this node.
std::string DropFileFor(const TempDir& dir, const std::string& name, const std::string& node) {
    std::string dropFile = dir.Read("DOOR.SYS");
    std::vector<std::string> lines;
    for (size_t at = 0; at < dropFile.size();) {
        const size_t end = dropFile.find("\r\n", at);
        lines.push_back(dropFile.substr(at, end - at));
        at = end == std::string::npos ? dropFile.size() : end + 2;
    }
    lines[0] = "COM1:";
    lines[3] = node;
    lines[9] = name;
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

TEST(Who, ListsTheDoorsOfEveryNodeAndAStaleSocket) {
    TempDir dir;
    dir.CopyExamplesForACaller("0");
    const std::string nodes = dir.PathOf("nodes");
    std::vector<std::unique_ptr<DoorOnSocket>> doors;
    const std::vector<std::pair<std::string, std::string>> callers = {{"ANN EXAMPLE", "2"}, {"BOB SAMPLE", "7"}};
    for (const auto& [name, node] : callers) {
        const std::string nodeDir = nodes + "/node" + node;
        std::filesystem::create_directories(nodeDir);
        dir.Write("nodes/node" + node + "/DOOR.SYS", DropFileFor(dir, name, node));
        doors.push_back(std::make_unique<DoorOnSocket>(dir, std::vector<std::string>{"-n", nodeDir, "-o", "velora.sock"}));
        ASSERT_TRUE(doors.back()->pair.ReadUntil(kGreetingEnd)) << doors.back()->pair.received;
    }
    std::filesystem::create_directories(nodes + "/node9");
    ASSERT_TRUE(LeaveDeadSocket(nodes + "/node9/velora.sock", SOCK_STREAM));

    const RunResult who = RunBinary({"who", nodes}, dir.path());
    EXPECT_EQ(who.status.code, 0) << who.err;
    const std::string& list = who.out;
    EXPECT_EQ(list.rfind("NODE  CALLER", 0), 0u) << list;
    for (const auto& [name, node] : callers) {
        const std::string line = "   " + node + "  " + name;
        const size_t at = list.find(line);
        ASSERT_NE(at, std::string::npos) << list;
        const std::string rest = list.substr(at, list.find('\n', at) - at);
        EXPECT_NE(rest.find("  node" + node + "/velora.sock"), std::string::npos) << rest;   // under the directory given
        EXPECT_NE(rest.find("  -  "), std::string::npos) << "nobody is attached: " << rest;
    }
    EXPECT_NE(list.find("stale: no door listens"), std::string::npos) << list;
    EXPECT_NE(list.find("  node9/velora.sock"), std::string::npos) << list;
    struct stat info {};
    EXPECT_EQ(lstat((nodes + "/node9/velora.sock").c_str(), &info), 0) << "who removed the stale socket";

    // With an operator attached to node 2, who still gets its answer, and says so.
    const int operatorFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string node2Socket = nodes + "/node2/velora.sock";
    node2Socket.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(connect(operatorFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string hello = host::wire::EncodeHello();
    ASSERT_EQ(write(operatorFd, hello.data(), hello.size()), ssize_t(hello.size()));
    ASSERT_TRUE(WaitUntil([&] {
        const std::string list = RunBinary({"who", nodes}, dir.path()).out;
        const size_t at = list.find("   2  ANN EXAMPLE");
        return at != std::string::npos && list.substr(at, list.find('\n', at) - at).find("attached") != std::string::npos;
    }));
    close(operatorFd);

    for (auto& door : doors) {
        door->pair.CloseCallerEnd();
        EXPECT_EQ(door->door.Wait().code, 0);
    }
    const RunResult none = RunBinary({"who", nodes + "/node2"}, dir.path());
    EXPECT_EQ(none.status.code, 0);
    EXPECT_EQ(none.out, "no doors are running\n");
}

}  // namespace
}  // namespace e2e
