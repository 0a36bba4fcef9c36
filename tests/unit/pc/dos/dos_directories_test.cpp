// DOS drive and directory services over the machine's own current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pc/dos/dos.h"
#include "../pc_fixture.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// Checks the DOS calls that report, change and select the current directory and drive. Each test
// boots a machine whose work directory is a small temporary tree, changes directory with backslash
// paths, and reads the outcome back as DOS text or as a Linux path. The machine keeps a current
// directory of its own, apart from that of the test process.
class DosDirectoriesTest : public pctest::MachineTest {
protected:
    void SetUp() override {
        fs::create_directories(dir + "/Bbs/Doors");
        std::ofstream(dir + "/Bbs/Doors/here.txt") << "x";
        Boot(true, dir);
    }

    // Works on its own copy and changes separators only, so letter case survives: /tmp/Bbs becomes
    // \tmp\Bbs.
    static std::string Dos(std::string linux) {
        for (char& c : linux) if (c == '/') c = '\\';
        return linux;
    }
    static std::string CurrentDirectory() {
        std::string path;
        // Drive 0 means the default drive here, while numbered drives start with 1 for A.
        EXPECT_TRUE(pc::DosGetCurrentDirectory(0, path));
        return path;
    }
    sim::TemporaryDirectory temporary{"dirs"};
    // Must stay below temporary: members are initialised in declaration order, and this one reads
    // the path from it.
    const std::string dir = temporary.path();
};

TEST_F(DosDirectoriesTest, CurrentDirectoryHasNoDriveNorOuterBackslashes) {
    EXPECT_EQ(CurrentDirectory(), Dos(dir.substr(1)));
    std::string path;
    EXPECT_TRUE(pc::DosGetCurrentDirectory(3, path));   // every drive is the root
    EXPECT_EQ(path, Dos(dir.substr(1)));
    pc::DosChangeDirectory("\\");
    EXPECT_EQ(CurrentDirectory(), "");
    EXPECT_EQ(pc::CurrentLinuxDirectory(), "/");
}

TEST_F(DosDirectoriesTest, ChangeDirectoryMapsBackAndLeavesTheProcessAlone) {
    const fs::path processDirectory = fs::current_path();
    pc::DosChangeDirectory("BBS\\DOORS");
    EXPECT_EQ(pc::CurrentLinuxDirectory(), dir + "/Bbs/Doors");
    EXPECT_EQ(fs::current_path(), processDirectory);
    // Relative file names now start there.
    EXPECT_TRUE(pc::DosCanOpenForReading("HERE.TXT"));

    // The text the door layer saves ("C:\" + the directory) takes it back, case and all.
    pc::DosChangeDirectory("C:\\" + Dos(dir.substr(1)));
    EXPECT_EQ(pc::CurrentLinuxDirectory(), dir);
    pc::DosChangeDirectory("bbs\\doors\\..");
    EXPECT_EQ(pc::CurrentLinuxDirectory(), dir + "/Bbs");
}

TEST_F(DosDirectoriesTest, ChangeToWhatIsNoDirectoryThrowsAndKeepsTheDirectory) {
    EXPECT_THROW(pc::DosChangeDirectory("missing"), pc::RuntimeFailure);
    EXPECT_THROW(pc::DosChangeDirectory("Bbs\\Doors\\here.txt"), pc::RuntimeFailure);
    EXPECT_THROW(pc::DosChangeDirectory(""), pc::RuntimeFailure);
    EXPECT_EQ(pc::CurrentLinuxDirectory(), dir);
}

TEST_F(DosDirectoriesTest, DefaultDriveIsCAndSelectable) {
    // Drives count from 0 in this pair of calls, so C is 2, though the directory call above knows
    // it as 3.
    EXPECT_EQ(pc::DosGetDefaultDrive(), 2);
    pc::DosSelectDrive(3);
    EXPECT_EQ(pc::DosGetDefaultDrive(), 3);
    pc::DosSelectDrive(40);   // no such drive: kept
    EXPECT_EQ(pc::DosGetDefaultDrive(), 3);
}

TEST_F(DosDirectoriesTest, EveryBootStartsInItsWorkDirectory) {
    pc::DosChangeDirectory("Bbs");
    Boot(true, dir);
    EXPECT_EQ(pc::CurrentLinuxDirectory(), dir);
}

}  // namespace
