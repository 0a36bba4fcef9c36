// The scripted whole-program run that other tests stand on: its plumbing, not the door.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/session.h"

namespace {

TEST(SessionSupport, LocalSessionEndsOnByeAndKeepsItsFiles) {
    sim::SessionOptions options;
    options.files = sim::StandardFiles();
    options.keys = {};
    for (char c : std::string("bye\r")) options.keys.push_back({sim::Seconds(60), sim::keys::Char(c)});
    const sim::SessionResult result = sim::RunSession(options);
    EXPECT_FALSE(result.timeLimitReached) << result.timeLimitReason << "\n" << sim::ScreenText(result.screen);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.log.find("Hi, This is Velora... *<{:-)"), std::string::npos) << result.log;
    EXPECT_TRUE(result.HasFile("DOOR.SYS"));
    EXPECT_EQ(result.directory, "");
    EXPECT_GT(result.presentCount, 0);
    EXPECT_GT(result.elapsed, sim::Seconds(60));
}

TEST(SessionSupport, RunThatNeverEndsStopsAtTheTimeLimit) {
    sim::SessionOptions options;
    options.files = sim::StandardFiles();
    options.timeLimit = sim::Seconds(5);
    const sim::SessionResult result = sim::RunSession(options);
    EXPECT_TRUE(result.timeLimitReached);
    EXPECT_EQ(result.elapsed, sim::Seconds(5));
}

TEST(SessionSupport, DropFileHasItsFieldsOnTheirLines) {
    sim::DropFile drop;
    drop.port = "COM2:";
    drop.minutes = "45";
    drop.overrides[40] = "N";
    const std::vector<std::string> lines = drop.Lines();
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "COM2:");
    EXPECT_EQ(lines[9], "JOHN SMITH");
    EXPECT_EQ(lines[17], "2700");
    EXPECT_EQ(lines[18], "45");
    EXPECT_EQ(lines[19], "GR");
    EXPECT_EQ(lines[34], "Jane Doe");
    EXPECT_EQ(lines[39], "N");
    drop.lineCount = 35;
    EXPECT_EQ(drop.Text().substr(drop.Text().size() - 10), "Jane Doe\r\n");
}

}  // namespace
