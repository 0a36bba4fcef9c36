// The configuration file and the door's start-up: every start-up message with its line ends
// and its wait, the interface letters, the port opening, and the orderly stop that releases
// the port.
#include "door/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session.h"
#include "door_machine.h"
#include "pc/interrupts.h"
#include "support/session.h"

namespace {

using door::session;

// The start is 0.3 s past a whole second, so that a wait of n seconds shows as more than
// n - 1 and at most n seconds.
const pc::LocalMicros kStart = sim::LocalTime(2026, 12, 22, 14, 5, 0, 300000);

struct MessageCase {
    const char* name;
    std::string configText;           // written as VELORA.CFG (absent when "-")
    std::string path;                 // given to ReadConfig
    std::vector<std::string> rows;    // screen rows 2 and on
    std::pair<int, int> cursor;       // where the message leaves the cursor
    bool waits;                       // the 5-second wait
};

std::string Config(int lineCount, const std::string& interface = "STANDARD") {
    sim::ConfigFile config;
    config.lineCount = lineCount;
    config.interface = interface;
    return config.Text();
}

const std::string kMustBe = "Must Be : STANDARD, DIGIBOARD, or INT14/EBIOS";

std::vector<MessageCase> MessageCases() {
    return {
        {"missing file", "-", "MISSING.CFG", {"Could Not Read MISSING.CFG"}, {2, 26}, true},
        {"empty path", "-", "", {"Could Not Read"}, {2, 15}, true},
        {"empty file", "", "VELORA.CFG",
         {"Line 1 of Configuration File is Invalid. Need DOOR.SYS Directory."}, {4, 0}, true},
        {"one line", Config(1), "VELORA.CFG", {"Line 2 of Configuration File is Invalid. Need BBS Name."}, {4, 0}, true},
        {"two lines", Config(2), "VELORA.CFG",
         {"Line 5 of Configuration File is Invalid. Need COM Interface."}, {4, 0}, true},
        {"four lines", Config(4), "VELORA.CFG",
         {"Line 5 of Configuration File is Invalid. Need COM Interface."}, {4, 0}, true},
        {"unknown interface", Config(11, "X25"), "VELORA.CFG",
         {"Line 5 of Configuration File is Invalid. Need Interface.", kMustBe}, {5, 0}, true},
        {"empty interface line", Config(11, ""), "VELORA.CFG",
         {"Line 5 of Configuration File is Invalid. Need Interface.", kMustBe}, {5, 0}, true},
        {"five lines", Config(5), "VELORA.CFG",
         {"Line 6 of Configuration File is Invalid. Need DigiBoard Memory Address."}, {4, 0}, true},
        {"six lines", Config(6), "VELORA.CFG",
         {"Line 7 of Configuration File is Invalid. Need DigiBoard I/O Port."}, {4, 0}, true},
        {"seven lines", Config(7), "VELORA.CFG",
         {"Line 8 of Configuration File is Invalid. Need DigiBoard Channel #."}, {4, 0}, true},
    };
}

TEST(DoorConfigTest, EveryMessageOfReadConfigWithItsLineEndsAndWait) {
    for (const MessageCase& c : MessageCases()) {
        SCOPED_TRACE(c.name);
        doortest::DoorMachine machine({.start = kStart});
        if (c.configText != "-") machine.WriteFile("VELORA.CFG", c.configText);
        EXPECT_EQ(machine.ExitCodeOf([&] { door::ReadConfig(c.path); }), 0);
        EXPECT_EQ(machine.Row(0), "");
        EXPECT_EQ(machine.Row(1), "");
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(machine.Row(int(2 + i)), c.rows[i]);
        EXPECT_EQ(machine.Row(int(2 + c.rows.size())), "");
        EXPECT_EQ(machine.Cursor(), c.cursor);
        EXPECT_GT(machine.Elapsed(), sim::Seconds(4));
        EXPECT_LE(machine.Elapsed(), sim::Seconds(5));
        EXPECT_TRUE(machine.errorLines.empty()) << "a local terminal shows the message";
    }
}

// Without a local terminal each start-up message is one line for the sysop, naming the file or
// port it concerns and the node directory once configuration line 1 is known.
TEST(DoorConfigTest, WithoutLocalTerminalEachMessageIsOneReportNamingWhatItConcerns) {
    struct ReportCase {
        const char* name;
        std::string configText;   // absent when "-"
        std::string dropPort;     // DOOR.SYS line 1; no DOOR.SYS when empty
        std::string expected;     // with {dir} for the machine's directory
    };
    const ReportCase cases[] = {
        {"no configuration file", "-", "", "Could Not Read VELORA.CFG (file {dir}/VELORA.CFG)"},
        {"two-line message", Config(11, "X25"), "",
         "Line 5 of Configuration File is Invalid. Need Interface. " + kMustBe +
             " (file {dir}/VELORA.CFG, node directory {dir})"},
        {"no drop file", Config(11), "", "Could Not Read DOOR.SYS (file {dir}/DOOR.SYS, node directory {dir})"},
        {"port that cannot be opened", Config(11), "COM5:",
         "Could Not Initialize Communications Port (port COM5, node directory {dir})"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        doortest::DoorMachine machine({.withTerminal = false, .withLine = true});
        if (c.configText != "-") machine.WriteFile("VELORA.CFG", c.configText);
        if (!c.dropPort.empty()) {
            sim::DropFile drop;
            drop.port = c.dropPort;
            machine.WriteFile("DOOR.SYS", drop.Text());
        }
        EXPECT_EQ(machine.ExitCodeOf([&] {
            door::ReadConfig("VELORA.CFG");
            door::INITDOOR();
        }), 0);
        std::string expected = c.expected;
        for (size_t at; (at = expected.find("{dir}")) != std::string::npos;) {
            expected.replace(at, 5, machine.directory.string());
        }
        EXPECT_EQ(machine.errorLines, std::vector<std::string>{expected});
    }
}

TEST(DoorConfigTest, InterfaceLettersAndTheLinesTheyLeave) {
    using drivers::InterfaceType;
    const std::pair<const char*, InterfaceType> cases[] = {
        {"STANDARD", InterfaceType::Uart},     {"standard", InterfaceType::Uart},
        {"Std", InterfaceType::Uart},          {"s", InterfaceType::Uart},
        {"digi", InterfaceType::DigiBoard},    {"DIGIBOARD", InterfaceType::DigiBoard},
        {"int14", InterfaceType::ExtendedBios}, {"I", InterfaceType::ExtendedBios},
    };
    for (const auto& [line, type] : cases) {
        doortest::DoorMachine machine;
        machine.WriteFile("VELORA.CFG", Config(11, line));
        session.interfaceType = InterfaceType(7);
        ASSERT_EQ(machine.ExitCodeOf([&] { door::ReadConfig("VELORA.CFG"); }), -1) << line;
        EXPECT_EQ(session.interfaceType, type) << line;
        EXPECT_EQ(session.localMode, 1);
        EXPECT_EQ(session.dropFileDir, ".");
        EXPECT_EQ(session.bbsName, "Test Board");
        EXPECT_EQ(session.comIrq, 4);
        EXPECT_EQ(session.comBaseAddress, 0x3E8);
        EXPECT_EQ(session.digiWindowSegment, 0xD000);
        EXPECT_EQ(session.digiIoPort, 0x320);
        EXPECT_EQ(session.channelNumber, 1);
        // The file stays open at line 9 for the chat engine.
        const door::ChatEngineLines lines = door::HandOverChatEngineLines();
        EXPECT_EQ(lines.line9, "unused");
        EXPECT_EQ(lines.personaName, "Velora");
        EXPECT_EQ(lines.typingSpeed, "3000");
    }
}

TEST(DoorConfigTest, LineThreeIsOneNumberFieldAndLaterLinesKeepTheirPlace) {
    doortest::DoorMachine machine;
    sim::ConfigFile config;
    config.irq = "5,7 extra";
    config.baseAddress = "2e8";
    config.channel = "2.5";
    machine.WriteFile("VELORA.CFG", config.Text());
    ASSERT_EQ(machine.ExitCodeOf([&] { door::ReadConfig("VELORA.CFG"); }), -1);
    EXPECT_EQ(session.comIrq, 5);
    EXPECT_EQ(session.comBaseAddress, 0x2E8);
    EXPECT_EQ(session.interfaceType, drivers::InterfaceType::Uart);
    EXPECT_EQ(session.channelNumber, 2);
}

TEST(DoorConfigTest, MissingChatEngineLinesStopWithTheirMessage) {
    const std::pair<int, const char*> cases[] = {
        {8, "Line 9 of Configuration File is Invalid. Need Line 9."},
        {9, "Line 10 of Configuration File is Invalid. Need Persona Name."},
        {10, "Line 11 of Configuration File is Invalid. Need Typing Speed."},
    };
    for (const auto& [lines, message] : cases) {
        doortest::DoorMachine machine({.start = kStart});
        machine.WriteFile("VELORA.CFG", Config(lines));
        ASSERT_EQ(machine.ExitCodeOf([&] { door::ReadConfig("VELORA.CFG"); }), -1);
        const int code = machine.ExitCodeOf([] { door::HandOverChatEngineLines(); });
        EXPECT_EQ(code, 0) << lines;
        EXPECT_EQ(machine.Row(2), message);
        EXPECT_EQ(machine.Cursor(), std::make_pair(4, 0));
        EXPECT_GT(machine.Elapsed(), sim::Seconds(4));
        EXPECT_LE(machine.Elapsed(), sim::Seconds(5));
    }
}

class InitDoorTest : public ::testing::Test {
protected:
    void Start(const sim::DropFile& drop, const sim::ConfigFile& config = {}) {
        machine.WriteFile("VELORA.CFG", config.Text());
        machine.WriteFile("DOOR.SYS", drop.Text());
        ASSERT_EQ(machine.ExitCodeOf([&] { door::ReadConfig("VELORA.CFG"); }), -1);
    }
    doortest::DoorMachine machine{{.withLine = true, .start = kStart}};
};

TEST_F(InitDoorTest, LocalSessionPreparesTextsClockAndScreens) {
    session.keepLowerCase = 1;
    session.fiveMinuteWarning = 2;
    Start(sim::DropFile{});
    ASSERT_EQ(machine.ExitCodeOf([] { door::INITDOOR(); }), -1);
    EXPECT_EQ(session.localMode, 1);
    EXPECT_EQ(session.expiredText, "\r\n\r\nYour Time Has Expired!\r\n");
    EXPECT_EQ(session.warningText, "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n");
    EXPECT_EQ(session.clearScreenText, "\x1b[2J");
    EXPECT_EQ(session.keepLowerCase, 0);
    EXPECT_EQ(session.fiveMinuteWarning, 0);
    EXPECT_EQ(session.entryClock, "14:05");
    EXPECT_EQ(session.sessionStart, 1797948300);   // 2026-12-22 14:05:00 as POSIX time
    EXPECT_EQ(session.userName, "JOHN SMITH");
    EXPECT_EQ(machine.Cursor(), std::make_pair(0, 0));
    EXPECT_EQ(machine.line->Received(), "") << "nothing goes to the line in a local session";
    EXPECT_EQ(machine.Elapsed(), 0);
}

TEST_F(InitDoorTest, MissingDropFileEndsAtOnce) {
    machine.WriteFile("VELORA.CFG", sim::ConfigFile{}.Text());
    ASSERT_EQ(machine.ExitCodeOf([&] { door::ReadConfig("VELORA.CFG"); }), -1);
    EXPECT_EQ(machine.ExitCodeOf([] { door::INITDOOR(); }), 0);
    EXPECT_EQ(machine.Row(2), "Could Not Read DOOR.SYS");
    EXPECT_EQ(machine.Cursor(), std::make_pair(3, 0));
    EXPECT_EQ(machine.Elapsed(), 0) << "no wait";
    EXPECT_EQ(machine.line->Received(), "");
}

TEST_F(InitDoorTest, PortThatCannotBeOpenedEndsAtOnceLocally) {
    sim::DropFile drop;
    drop.port = "COM5:";
    Start(drop);
    EXPECT_EQ(machine.ExitCodeOf([] { door::INITDOOR(); }), 0);
    EXPECT_EQ(session.localMode, 1);
    EXPECT_EQ(machine.Row(2), "Could Not Initialize Communications Port");
    EXPECT_EQ(machine.Cursor(), std::make_pair(3, 0));
    EXPECT_EQ(machine.Elapsed(), 0);
    EXPECT_EQ(machine.line->Received(), "");
}

TEST_F(InitDoorTest, RemoteCallerGetsTheLineAndAClearedScreen) {
    sim::DropFile drop;
    drop.port = "COM1:";
    drop.rate = "9600";
    Start(drop);
    ASSERT_EQ(machine.ExitCodeOf([] { door::INITDOOR(); }), -1);
    EXPECT_EQ(session.localMode, 0);
    EXPECT_EQ(session.comIrq, 0) << "COM1 uses its standard interrupt";
    EXPECT_EQ(session.comBaseAddress, 0);
    ASSERT_FALSE(machine.line->Configurations().empty());
    EXPECT_EQ(machine.line->Configurations().back().rate, 9600u);
    EXPECT_EQ(machine.line->Received(), "\x1b[2J") << "only the clear-screen sequence reaches the caller";
}

TEST_F(InitDoorTest, CallerWithoutAnsiGetsAFormFeed) {
    sim::DropFile drop;
    drop.port = "COM1:";
    drop.graphics = "NG";
    Start(drop);
    ASSERT_EQ(machine.ExitCodeOf([] { door::INITDOOR(); }), -1);
    EXPECT_EQ(machine.line->Received(), "\x0c");
}

TEST_F(InitDoorTest, StopAfterThePortIsOpenReleasesIt) {
    sim::DropFile drop;
    drop.port = "COM1:";
    sim::ConfigFile config;
    config.lineCount = 9;
    Start(drop, config);
    ASSERT_EQ(machine.ExitCodeOf([] { door::INITDOOR(); }), -1);
    ASSERT_NE(pc::DosGetVector(0x0C), nullptr) << "the UART's interrupt handler is installed";
    machine.line->ClearReceived();
    const int code = machine.ExitCodeOf([] { door::HandOverChatEngineLines(); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pc::DosGetVector(0x0C), nullptr) << "the port was closed";
    EXPECT_EQ(machine.line->Received(), "") << "the message is for the local screen only";
    EXPECT_NE(sim::FindRow(machine.Screen(), "Line 10 of Configuration File is Invalid. Need Persona Name."), -1);
}

}  // namespace
