// The file test, the drive and directory routines, PUTCHAR's codes, and the append and delete
// services.
#include "door/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/doorio.h"
#include "door/putchar.h"
#include "door/session.h"
#include "door/timing.h"
#include "door_machine.h"
#include "drivers/console.h"
#include "drivers/serial.h"

namespace {

using door::session;

std::string DosForm(const std::filesystem::path& linuxPath) {
    std::string text = linuxPath.string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return "C:" + text;
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DoorFilesTest, AccessOpensForReadingOnly) {
    doortest::DoorMachine machine;
    machine.WriteFile("keyword1.txt", "HELLO\r\n");
    machine.WriteFile("sub/inner.dat", "");
    const std::pair<const char*, int16_t> cases[] = {
        {"keyword1.txt", 0}, {"KEYWORD1.TXT", 0}, {"SUB\\INNER.DAT", 0}, {"sub", 1}, {"", 1}, {"missing.txt", 1},
        {"nowhere\\keyword1.txt", 1},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(door::ACCESS(path), expected) << '"' << path << '"';
}

TEST(DoorFilesTest, CurrentDirectoryIsAFullDosPathAndChangeDirRestoresIt) {
    doortest::DoorMachine machine;
    std::filesystem::create_directories(machine.directory / "bbs" / "doors");
    const std::string start = door::GetCurrentDir();
    EXPECT_EQ(start, DosForm(machine.directory));
    EXPECT_EQ(door::GetCurrentDrive(), "C:");

    door::ChangeDir("C:\\");
    EXPECT_EQ(door::GetCurrentDir(), "C:\\") << "the root alone";
    door::ChangeDir(DosForm(machine.directory / "bbs" / "doors"));
    EXPECT_EQ(door::GetCurrentDir(), DosForm(machine.directory / "bbs" / "doors")) << "no trailing backslash";

    door::ChangeDir("d:\\");
    EXPECT_EQ(door::GetCurrentDrive(), "D:");
    door::ChangeDir(start);
    EXPECT_EQ(door::GetCurrentDrive(), "C:");
    EXPECT_EQ(door::GetCurrentDir(), start);

    door::ChangeDir("");   // what a failed GetCurrentDir gives: nothing changes
    EXPECT_EQ(door::GetCurrentDir(), start);
    EXPECT_THROW(door::ChangeDir(DosForm(machine.directory / "gone")), door::RuntimeFailure);
}

TEST(DoorFilesTest, AppendLineAddsOneLineEachTimeAndDeleteFileRemoves) {
    doortest::DoorMachine machine;
    door::AppendLine("velora.log", "first");
    door::AppendLine("VELORA.LOG", "");
    door::AppendLine("velora.log", "third");
    EXPECT_EQ(Contents(machine.directory / "velora.log"), "first\r\n\r\nthird\r\n");
    door::DeleteFile("velora.log");
    EXPECT_FALSE(std::filesystem::exists(machine.directory / "velora.log"));
    EXPECT_THROW(door::DeleteFile("velora.log"), door::RuntimeFailure);
}

class PutCharTest : public ::testing::Test {
protected:
    void SetUp() override {
        door::InitClock();
        session.minutesRemaining = 60;
        session.sessionStart = door::GETTIME();
        session.pageLength = 24;
        drivers::SetCarrierLostExit(door::CARRIER);
        drivers::ConsoleSetLocalFlag(&session.localMode);
        ASSERT_EQ(drivers::SerialOpenUart(0, 2400, 0, 0), 0);
        session.localMode = 0;
    }
    void TearDown() override { drivers::SerialClose(); }
    doortest::DoorMachine machine{{.withLine = true}};
};

TEST_F(PutCharTest, PrintableCodesAndFiveControlsReachBothScreens) {
    drivers::ConsoleSetCursor(0x0300);
    door::PUTCHAR('A');
    door::PUTCHAR(7);
    door::PUTCHAR(0);
    door::PUTCHAR('B');
    EXPECT_EQ(machine.Row(3), "AB");
    const std::pair<int16_t, std::string> cases[] = {
        {65, "A"}, {32, " "}, {127, "\x7f"}, {200, "\xc8"}, {255, "\xff"}, {8, "\b"}, {9, "\t"}, {13, "\r"}, {27, "\x1b"},
        {10, "\n"}, {7, ""}, {12, ""}, {0, ""}, {31, ""}, {-2, ""}, {359, ""}, {300, ""}, {256, ""}, {-32768, ""},
    };
    for (const auto& [code, sent] : cases) {
        machine.line->ClearReceived();
        door::PUTCHAR(code);
        EXPECT_EQ(machine.line->Received(), sent) << code;
    }
}

TEST_F(PutCharTest, LineFeedRunsAfterLine) {
    session.pageLength = 0;
    machine.line->AddInput(machine.clock.Now(), "z");
    door::PUTCHAR('A');
    EXPECT_EQ(drivers::SerialReceiveEmpty(), 0) << "a plain character swallows nothing";
    door::PUTCHAR(10);
    EXPECT_EQ(drivers::SerialReceiveEmpty(), 1) << "the line feed's AfterLine swallowed the waiting byte";
}

}  // namespace
