// The notify command's output as report lines: marked, visible, bounded.
#include "host/system/notify_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

struct Kept {
    std::vector<std::string> lines;
    NotifyOutput output{"end", [this](const std::string& text) { lines.push_back(text); }};
    void Take(const std::string& bytes) { output.Take(bytes.data(), bytes.size()); }
};

TEST(NotifyOutput, EachLineMarkedWithItsControlBytesVisible) {
    Kept kept;
    // Split anywhere, as a pipe hands it on; CR LF is a line end, an empty line tells nothing,
    // the last line needs no line end.
    kept.Take("curl: (6) Could not re");
    kept.Take("solve host\r\n\n\x1b[2J\x1b]0;owned\x07\tdone\nno line end");
    kept.output.Finish();
    EXPECT_EQ(kept.lines, (std::vector<std::string>{
                              "notify output (end): curl: (6) Could not resolve host",
                              "notify output (end): ^[[2J^[]0;owned^G^Idone",
                              "notify output (end): no line end",
                          }));
}

TEST(NotifyOutput, MoreThanItKeepsIsCountedNotKept) {
    Kept kept;
    const std::string line = std::string(99, 'a') + "\x1b\n";   // 101 bytes, 121 as kept
    const size_t lines = 2000;                                    // 202,000 bytes
    for (size_t i = 0; i < lines; ++i) kept.Take(line);
    kept.output.Finish();
    ASSERT_GE(kept.lines.size(), 2u);
    size_t total = 0;
    for (size_t i = 0; i + 1 < kept.lines.size(); ++i) {
        EXPECT_EQ(kept.lines[i], "notify output (end): " + std::string(99, 'a') + "^[");
        total += kept.lines[i].size();
    }
    EXPECT_LE(total, NotifyOutput::kKeptBytes);
    EXPECT_GT(total, NotifyOutput::kKeptBytes - 200);
    const size_t notKept = (lines - (kept.lines.size() - 1)) * line.size();
    EXPECT_EQ(kept.lines.back(), "notify output (end): ... " + std::to_string(notKept) + " more bytes of output not kept");
}

TEST(NotifyOutput, AStretchWithoutLineEndsIsKeptInPieces) {
    Kept kept;
    kept.Take(std::string(NotifyOutput::kLongestLine * 2 + 5, 'z'));
    kept.output.Finish();
    ASSERT_EQ(kept.lines.size(), 3u);
    EXPECT_EQ(kept.lines[0], "notify output (end): " + std::string(NotifyOutput::kLongestLine, 'z'));
    EXPECT_EQ(kept.lines[2], "notify output (end): zzzzz");
}

}  // namespace
}  // namespace host
