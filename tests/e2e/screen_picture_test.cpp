// The picture of the local screen for the documentation (make picture): the tool runs the door
// on the bundled example and writes an 80 x 25 cell SVG with the conversation and, in its two
// bottom rows, the status area.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "e2e/kit_support.h"

namespace e2e::kit {
namespace {

namespace fs = std::filesystem;

// The texts of the picture's row (its <text> elements whose baseline is in that row).
std::string RowTexts(const std::string& svg, int row) {
    const std::regex text("<text x=\"\\d+\" y=\"" + std::to_string(row * 16 + 12) + "\"[^>]*>([^<]*)</text>");
    std::string found;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
        found += (*it)[1].str() + " ";
    }
    return found;
}

TEST(ScreenPicture, ExampleConversationWithTheStatusAreaAt720By400) {
    TempDir scratch;
    const std::string picture = scratch.PathOf("screen.svg");
    ShellResult made = RunShell(ShellQuote(VELORA_SCREEN_PICTURE) + " examples " + ShellQuote(picture), SourceDir());
    ASSERT_EQ(made.status.code, 0) << made.err;
    const std::string svg = ReadText(picture);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"400\"", 0), 0u) << svg;
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // The conversation: the persona's introduction and the caller's two lines.
    EXPECT_NE(svg.find(">Hi,  This is Velora... *&lt;{:-)</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">I like trains.</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">You remind me of my mother.</text>"), std::string::npos) << svg;
    // The status area: the caller's line and the key page's hint, on the bottom two rows.
    const std::string status = RowTexts(svg, 23) + RowTexts(svg, 24);
    for (const char* text : {"JOHN SMITH", "( 2400)", "Level = 30", "[End]=Keys"}) {
        EXPECT_NE(status.find(text), std::string::npos) << text << " not in the status rows: " << status;
    }
    // The picture in the documentation is one of these.
    const std::string committed = ReadText(fs::path(SourceDir()) / "docs" / "screen.svg");
    EXPECT_EQ(committed.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"400\"", 0), 0u);
}

}  // namespace
}  // namespace e2e::kit
