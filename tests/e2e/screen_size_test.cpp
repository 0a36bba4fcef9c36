// The local screen on terminals of other sizes than 80 x 25, in tmux panes: the status area
// stays in view on 24 rows and on larger panes, a resize redraws the whole screen (with a
// notice while the pane is too small), also on a console named by path, and a status page shows
// whole over a scribbled terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/kit_support.h"

namespace e2e {
namespace {

const std::string kNotice = "Needs a terminal of at least 80x24";

std::vector<std::string> PaneLines(const std::string& pane) {
    std::vector<std::string> lines;
    std::istringstream in(pane);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The local session of the bundled example in a pane of the given size; a typing speed of 0
// keeps the persona from nudging, so the screen stays as it is while the test looks.
class ScreenSize : public ::testing::Test {
protected:
    void Start(int columns, int rows) {
        dir_.CopyExamples();
        std::string config = dir_.Read("velora.cfg");
        config.replace(config.rfind("2500"), 4, "0");
        dir_.Write("velora.cfg", config);
        const std::string command = ShellQuote(BinaryPath()) + " velora.cfg; exec sleep 600";
        ASSERT_TRUE(tmux_.Start(dir_.path(), command, columns, rows));
        ASSERT_TRUE(tmux_.WaitFor("[End]=Keys")) << tmux_.Capture();
        ASSERT_TRUE(tmux_.WaitFor("Hi,  This is ")) << tmux_.Capture();
    }

    void ExpectStatusOnPaneRows(int first) {
        const std::vector<std::string> lines = PaneLines(tmux_.Capture());
        ASSERT_GT(int(lines.size()), first + 1) << tmux_.Capture();
        EXPECT_NE(lines[first].find("JOHN SMITH"), std::string::npos) << tmux_.Capture();
        EXPECT_NE(lines[first + 1].find("[End]=Keys"), std::string::npos) << tmux_.Capture();
    }

    void TearDown() override {
        if (!TmuxSession::Available()) return;
        tmux_.SendKeys("F8");
        EXPECT_TRUE(tmux_.WaitFor("Returning to ")) << tmux_.Capture();
    }

    TempDir dir_;
    TmuxSession tmux_;
};

TEST_F(ScreenSize, TwentyFourRowsKeepTheStatusRowsAtTheBottom) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_NO_FATAL_FAILURE(Start(80, 24));
    ExpectStatusOnPaneRows(22);
}

TEST_F(ScreenSize, ALargerPaneShowsTheScreenAtTheTopLeftAndAResizeRedrawsItWhole) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_NO_FATAL_FAILURE(Start(100, 30));
    ExpectStatusOnPaneRows(23);
    const std::vector<std::string> before = PaneLines(tmux_.Capture());
    for (size_t row = 25; row < before.size(); ++row) EXPECT_EQ(before[row], "") << "pane row " << row;

    tmux_.Resize(70, 20);
    ASSERT_TRUE(tmux_.WaitFor(kNotice)) << tmux_.Capture();
    EXPECT_EQ(tmux_.Capture().find("[End]=Keys"), std::string::npos) << tmux_.Capture();
    tmux_.Resize(100, 30);
    ASSERT_TRUE(tmux_.WaitFor("[End]=Keys")) << tmux_.Capture();
    // The whole screen is back as it was (the status clock may have moved on a minute).
    const std::vector<std::string> after = PaneLines(tmux_.Capture());
    ASSERT_GE(after.size(), 25u);
    for (size_t row = 0; row < 24; ++row) EXPECT_EQ(after[row], before[row]) << "pane row " << row;
    EXPECT_EQ(after[24], before[24]);

    // Keys still work while the notice shows: the key page is there once the pane is large.
    tmux_.Resize(70, 20);
    ASSERT_TRUE(tmux_.WaitFor(kNotice)) << tmux_.Capture();
    tmux_.SendKeys("End");
    tmux_.Resize(100, 30);
    ASSERT_TRUE(tmux_.WaitFor("[F5] = Dos Shell")) << tmux_.Capture();
}

// A console named by path is not the door's controlling terminal (the door runs in a session
// of its own, as under a BBS), so a resize signals only the pane's own program: the door has
// to notice the new size by itself.
TEST(ScreenSizeNamedConsole, FollowsAResizeItIsNotSignalledAbout) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.CopyExamples();
    std::string config = dir.Read("velora.cfg");
    config.replace(config.rfind("2500"), 4, "0");
    dir.Write("velora.cfg", config);
    TmuxSession pane;
    ASSERT_TRUE(pane.Start(dir.path(), "exec sleep 600", 100, 30));
    kit::ChildOptions options;
    options.argv = {BinaryPath(), "--console", pane.PaneTty(), "velora.cfg"};
    options.directory = dir.path();
    kit::Child door(options);
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(pane.WaitFor("[End]=Keys")) << pane.Capture() << door.err();

    pane.Resize(70, 20);
    ASSERT_TRUE(pane.WaitFor(kNotice)) << pane.Capture();
    pane.Resize(100, 30);
    ASSERT_TRUE(pane.WaitFor("[End]=Keys")) << pane.Capture();
    EXPECT_EQ(pane.Capture().find(kNotice), std::string::npos) << pane.Capture();

    pane.SendKeys("F8");
    const ExitStatus status = door.Wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0) << door.err();
}

TEST_F(ScreenSize, AStatusPageShowsWholeOverWhateverWasWrittenOnTheTerminal) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_NO_FATAL_FAILURE(Start(80, 25));
    tmux_.SendKeys("End");
    ASSERT_TRUE(tmux_.WaitFor("[F5] = Dos Shell")) << tmux_.Capture();
    tmux_.SendKeys("Home");
    ASSERT_TRUE(tmux_.WaitFor("[End]=Keys")) << tmux_.Capture();
    // Something else writes over the status rows behind the door's back.
    const int tty = open(tmux_.PaneTty().c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(tty, 0) << tmux_.PaneTty();
    const std::string scribble = "\x1b[24;1H\x1b[2Kscribbled\x1b[25;1H\x1b[2Kscribbled";
    ASSERT_EQ(write(tty, scribble.data(), scribble.size()), ssize_t(scribble.size()));
    close(tty);
    ASSERT_TRUE(tmux_.WaitFor("scribbled")) << tmux_.Capture();

    tmux_.SendKeys("Home");
    ASSERT_TRUE(tmux_.WaitFor("[End]=Keys")) << tmux_.Capture();
    ExpectStatusOnPaneRows(23);
    EXPECT_EQ(tmux_.Capture().find("scribbled"), std::string::npos) << tmux_.Capture();
}

}  // namespace
}  // namespace e2e
