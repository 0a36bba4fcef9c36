// The path layer: DOS paths onto Linux directories, case-insensitive where needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pc/dos/path.h"
#include "support/host_files.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// Checks how a DOS path is turned into a Linux one: separators are converted, a drive letter is
// dropped, and each name is looked up among the directory entries without regard to ASCII case.
// Tests build a small tree in a temporary directory and hand the resolver a file system and a base
// for relative paths, so no machine is booted. A name that is found takes its spelling from the
// disk.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(base + "/Node1/Doors");
        std::ofstream(base + "/Node1/door.sys") << "x";
        std::ofstream(base + "/Node1/Doors/keyword1.txt") << "x";
        std::ofstream(base + "/velora.cfg") << "x";
    }
    sim::TemporaryDirectory temporary{"path"};
    // Initialised from temporary, so it has to be declared after it.
    const std::string base = temporary.path();
};

TEST_F(PathTest, Resolves) {
    struct Case { const char* dos; std::string linux; };
    // For NODE1\MISSING\DOOR.SYS the first name is found and becomes Node1; the second is not, so
    // it and what follows keep their given spelling. A lone dot stays in the result, and an empty
    // path is the base itself.
    const Case cases[] = {
        {"velora.cfg", base + "/velora.cfg"},
        {"VELORA.CFG", base + "/velora.cfg"},                    // upper-cased command tail
        {"NODE1\\DOOR.SYS", base + "/Node1/door.sys"},
        {".\\VELORA.CFG", base + "/./velora.cfg"},
        {"node1\\doors\\KEYWORD1.TXT", base + "/Node1/Doors/keyword1.txt"},
        {"node1/doors/keyword1.txt", base + "/Node1/Doors/keyword1.txt"},
        {"NODE1\\\\DOOR.SYS", base + "/Node1/door.sys"},        // doubled separators
        {"NODE1\\MISSING\\DOOR.SYS", base + "/Node1/MISSING/DOOR.SYS"},
        {"", base},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), c.dos, base), c.linux) << c.dos;
}

TEST_F(PathTest, DriveLetterIsDroppedAndEveryDriveIsTheRoot) {
    const std::string dosBase = base;   // an absolute Linux path written the DOS way
    std::string dos = "C:" + dosBase + "\\NODE1\\DOOR.SYS";
    for (char& c : dos) if (c == '/') c = '\\';
    // The base /nowhere does not exist, so a right answer shows that a path with a leading
    // backslash ignores it.
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), dos, "/nowhere"), base + "/Node1/door.sys");
    dos[0] = 'd';
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), dos, "/nowhere"), base + "/Node1/door.sys");
    // A drive without a backslash is relative to the base.
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), "C:VELORA.CFG", base), base + "/velora.cfg");
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), "\\", base), "/");
}

TEST_F(PathTest, ExactNameWinsOverCaseInsensitiveMatch) {
    // Needs a case-sensitive file system, where these are two files. Upper-case letters sort
    // before lower-case ones, so DOOR.SYS is the first in byte order.
    std::ofstream(base + "/DOOR.SYS") << "upper";
    std::ofstream(base + "/door.sys") << "lower";
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), "door.sys", base), base + "/door.sys");
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), "DOOR.SYS", base), base + "/DOOR.SYS");
    // Neither spelling exists exactly: the first in byte order, so runs are repeatable.
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), "Door.Sys", base), base + "/DOOR.SYS");
}

TEST_F(PathTest, OnlyAsciiLettersFoldCase) {
    std::ofstream(base + "/\x84t\xE9.txt") << "x";   // code page 437 bytes
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), "\x84T\xE9.TXT", base), base + "/\x84t\xE9.txt");
    // 0x8E is the capital of 0x84 in code page 437, yet the two do not match, so the name comes
    // back as given.
    EXPECT_EQ(pc::ResolveDosPath(sim::HostFileSystem(), "\x8Et\xE9.txt", base), base + "/\x8Et\xE9.txt");   // no fold above 127
}

}  // namespace
