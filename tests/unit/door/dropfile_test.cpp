// DOOR.SYS: the rules of each line, the name split and operator substitution, the trimmed
// fields, files that end early, and files no BBS would write.
#include "door/dropfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "door/session.h"
#include "door_machine.h"
#include "support/session.h"

namespace {

using door::session;

class DropFileTest : public ::testing::Test {
protected:
    // Reads the given file as DOOR.SYS of the directory "."; gives ReadDropFile's result.
    int16_t Read(const std::string& text, const std::string& name = "DOOR.SYS") {
        machine.WriteFile(name, text);
        session.dropFileDir = ".";
        return door::ReadDropFile();
    }
    int16_t Read(const sim::DropFile& drop) { return Read(drop.Text()); }

    doortest::DoorMachine machine;
};

TEST_F(DropFileTest, StandardFileFillsEveryField) {
    sim::DropFile drop;
    drop.port = "COM2:";
    drop.rate = "14400";
    drop.node = "3";
    drop.level = "110";
    drop.minutes = "45";
    drop.pageLength = "0";
    ASSERT_EQ(Read(drop), 0);
    EXPECT_EQ(session.comPort, 2);
    EXPECT_EQ(session.connectRate, 14400);
    EXPECT_EQ(session.nodeNumber, 3);
    EXPECT_EQ(session.portRate, 14400);
    EXPECT_EQ(session.userName, "JOHN SMITH");
    EXPECT_EQ(session.firstName, "John");
    EXPECT_EQ(session.lastName, "Smith");
    EXPECT_EQ(session.callerCity, "SPRINGFIELD, IL");
    EXPECT_EQ(session.homePhone, "555-123-4567");
    EXPECT_EQ(session.workPhone, "555-765-4321");
    EXPECT_EQ(session.password, "SECRET");
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.timesOn, 12);
    EXPECT_EQ(session.lastCallDate, "12-20-26");
    EXPECT_EQ(session.minutesRemaining, 45);
    EXPECT_EQ(session.ansiGraphics, 1);
    EXPECT_EQ(session.pageLength, 0);
    EXPECT_EQ(session.expirationDate, "12-31-27");
    EXPECT_EQ(session.uploads, 3);
    EXPECT_EQ(session.downloads, 7);
    EXPECT_EQ(session.sysopName, "Jane Doe");
    EXPECT_EQ(session.localMode, 0);
}

TEST_F(DropFileTest, PortLineCountsOnlyItsFourthCharacter) {
    const std::pair<const char*, int16_t> cases[] = {
        {"COM0:", 0}, {"COM1:", 1}, {"COM1", 1}, {"COM10:", 1}, {"COM9:", 9}, {"LOCAL", 0}, {"COM", 0}, {"", 0},
    };
    for (const auto& [line, port] : cases) {
        sim::DropFile drop;
        drop.port = line;
        ASSERT_EQ(Read(drop), 0) << line;
        EXPECT_EQ(session.comPort, port) << line;
        EXPECT_EQ(session.localMode, port == 0 ? 1 : 0) << line;
    }
}

TEST_F(DropFileTest, LockedRateLineAndGraphicsLineCompareExactly) {
    const std::pair<const char*, int32_t> rates[] = {{"N", 2400}, {"Y", 19200}, {"9600", 9600}, {"y", 0}, {"n", 0}};
    for (const auto& [line, rate] : rates) {
        sim::DropFile drop;
        drop.lockedRate = line;
        ASSERT_EQ(Read(drop), 0);
        EXPECT_EQ(session.portRate, rate) << line;
    }
    const std::pair<const char*, int16_t> graphics[] = {{"GR", 1}, {"NG", 0}, {"gr", 0}, {"GR ", 0}, {"", 0}};
    for (const auto& [line, flag] : graphics) {
        sim::DropFile drop;
        drop.graphics = line;
        ASSERT_EQ(Read(drop), 0);
        EXPECT_EQ(session.ansiGraphics, flag) << '"' << line << '"';
    }
}

TEST_F(DropFileTest, NameSplitCapitalisingAndOperatorSubstitution) {
    struct Case {
        const char* userName;
        const char* sysopName;
        const char* firstName;
        const char* lastName;
    };
    const Case cases[] = {
        {"JOHN SMITH", "Jane Doe", "John", "Smith"},
        {"MARY ANN JONES", "Jane Doe", "Mary", "Ann jones"},
        {"CHER", "Jane Doe", "Cher", ""},
        {"dE-LA-CRUZ x", "Jane Doe", "De-la-cruz", "X"},
        {"SYSOP", "Jane Doe", "Jane doe", ""},
        {"SYSOP", "Jane Doe  ", "Jane doe", ""},      // trimmed as the password is
        {"Sysop", "Jane Doe", "Sysop", ""},
        {"SYSOP X", "Jane Doe", "Jane doe", "X"},   // the first name alone is compared
        {" LEADING", "Jane Doe", "", "Leading"},
        {"\x84RIK", "Jane Doe", "\x84rik", ""},   // only A to Z change case
    };
    for (const Case& c : cases) {
        door::ResetDoorLayer();
        sim::DropFile drop;
        drop.userName = c.userName;
        drop.sysopName = c.sysopName;
        ASSERT_EQ(Read(drop), 0);
        EXPECT_EQ(session.userName, c.userName);
        EXPECT_EQ(session.firstName, c.firstName) << c.userName;
        EXPECT_EQ(session.lastName, c.lastName) << c.userName;
        EXPECT_EQ(session.sysopName, c.sysopName) << "the operator's name is kept as written";
    }
}

TEST_F(DropFileTest, PasswordLosesOnlyAFinalNulAndTrailingBlanks) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("ABC\0", 4), "ABC"},
        {"ABC  ", "ABC"},
        {std::string("AB\0  ", 5), std::string("AB\0", 3)},   // a NUL before blanks stays
        {"  AB", "  AB"},
        {"", ""},
        {std::string("\0", 1), ""},
    };
    for (const auto& [line, stored] : cases) {
        sim::DropFile drop;
        drop.password = line;
        ASSERT_EQ(Read(drop), 0);
        EXPECT_EQ(session.password, stored);
    }
    EXPECT_EQ(door::TrimField(std::string("abc\0", 4)), "abc");
    EXPECT_EQ(door::TrimField("abc  "), "abc");
    EXPECT_EQ(door::TrimField(""), "");
}

TEST_F(DropFileTest, OptionalLinesAndTheRecordLockingFlag) {
    sim::DropFile drop;
    drop.node = "5";
    drop.lineCount = 35;
    ASSERT_EQ(Read(drop), 0) << "a file that ends after line 35 is whole";
    EXPECT_EQ(session.nodeNumber, 5);

    // Line 40 is the record-locking flag; whatever it holds, the node number is line 4's
    // (WWIV writes "N" there on every node).
    struct Case {
        const char* flag;
        const char* node;
        int lineCount;
        int16_t expected;
    };
    const Case cases[] = {
        {"N", "3", 52, 3},
        {"No", "3", 40, 3},
        {"Y", "7", 52, 7},
        {"", "2", 52, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line 40 \"") + c.flag + "\", node " + c.node);
        drop.recordLocking = c.flag;
        drop.node = c.node;
        drop.lineCount = c.lineCount;
        ASSERT_EQ(Read(drop), 0);
        EXPECT_EQ(session.nodeNumber, c.expected);
    }
}

TEST_F(DropFileTest, FileThatEndsBeforeLine35ChangesNothing) {
    session.userName = "EARLIER";
    session.localMode = 1;
    sim::DropFile drop;
    drop.port = "COM1:";
    drop.lineCount = 34;
    EXPECT_EQ(Read(drop), 1);
    EXPECT_EQ(session.userName, "EARLIER");
    EXPECT_EQ(session.comPort, 0);
    EXPECT_EQ(session.localMode, 1);
}

TEST_F(DropFileTest, MissingFileGivesOneAndChangesNothing) {
    session.dropFileDir = "nowhere";
    session.localMode = 1;
    EXPECT_EQ(door::ReadDropFile(), 1);
    EXPECT_EQ(session.localMode, 1);
    EXPECT_EQ(session.userName, "");
}

TEST_F(DropFileTest, LowerCaseNameAndLineFeedEndsAreFound) {
    std::string text;
    for (const std::string& line : sim::DropFile{}.Lines()) text += line + "\n";
    machine.WriteFile("node1/door.sys", text);
    session.dropFileDir = "NODE1";
    ASSERT_EQ(door::ReadDropFile(), 0);
    EXPECT_EQ(session.userName, "JOHN SMITH");
    EXPECT_EQ(session.sysopName, "Jane Doe");
}

TEST_F(DropFileTest, NumbersBeyondTheirFieldSaturate) {
    sim::DropFile drop;
    drop.level = "40000";
    drop.timesOn = "99999999999";
    drop.minutes = "-70000";
    ASSERT_EQ(Read(drop), 0);
    EXPECT_EQ(session.securityLevel, 32767);
    EXPECT_EQ(session.timesOn, 2147483647);
    EXPECT_EQ(session.minutesRemaining, -32768);
}

TEST_F(DropFileTest, FilesNoBbsWouldWriteAreRefusedOrReadWithoutHarm) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += char((i * 37) & 0xFF);
    const std::string cases[] = {
        std::string(200000, 'x'),               // one huge line without an end
        std::string(34, '\r'),                  // 34 empty lines
        binary,
        std::string(100, '\0'),
    };
    for (const std::string& text : cases) {
        door::ResetDoorLayer();
        EXPECT_EQ(Read(text), 1);
        EXPECT_EQ(session.userName, "");
    }
    // Enough line ends for every line, binary bytes between them, but no Ctrl-Z: that ends the
    // text, and the file would then end before its last line.
    std::string lines;
    for (int i = 0; i < 60; ++i) lines += binary.substr(size_t(i) * 50, 40) + "\r\n";
    std::replace(lines.begin(), lines.end(), '\x1a', '\x1b');
    EXPECT_EQ(Read(lines), 0);
}

}  // namespace
