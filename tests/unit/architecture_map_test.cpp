// docs/ARCHITECTURE.md's map names every file under src/ by its path there (a header goes with
// the .cpp file of the same name), and names no file that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(VELORA_SOURCE_DIR) / "src";
const fs::path kMap = fs::path(VELORA_SOURCE_DIR) / "docs" / "ARCHITECTURE.md";

// Every `layer/.../file.cpp` or `.h` the document names in backticks.
std::set<std::string> NamedPaths() {
    std::ifstream in(kMap);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Group 1 is the path without its backticks. A new top-level folder under src/ must be added
    // to this list, or its files count as unnamed even when the map has them.
    static const std::regex kPath(R"(`((?:pc|drivers|door|chat|check|host)/[A-Za-z0-9_/]+\.(?:cpp|h))`)");
    std::set<std::string> named;
    for (std::sregex_iterator it(text.begin(), text.end(), kPath), end; it != end; ++it) named.insert((*it)[1]);
    return named;
}

std::set<std::string> SourceFiles() {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
        // Forward slashes on every platform, so the paths compare equal to the map's spelling.
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(kSource).generic_string());
    }
    return files;
}

bool OnTheMap(const std::string& file, const std::set<std::string>& named) {
    if (named.count(file) != 0) return true;
    const fs::path path(file);
    // chat/reflect.h passes when chat/reflect.cpp is named; a .cpp file gets no such help from its
    // header.
    return path.extension() == ".h" && named.count(fs::path(path).replace_extension(".cpp").generic_string()) != 0;
}

TEST(ArchitectureMap, NamesEveryFileUnderSrc) {
    const std::set<std::string> named = NamedPaths();
    // A map that cannot be opened reads as empty text; stopping here gives one message instead of
    // a failure for each source file.
    ASSERT_FALSE(named.empty()) << "no map in " << kMap;
    for (const std::string& file : SourceFiles()) {
        EXPECT_TRUE(OnTheMap(file, named))
            << "src/" << file << " is not on the map in docs/ARCHITECTURE.md: add a line `" << file
            << "` to the table of its folder";
    }
}

// Searches the raw text because NamedPaths() does not collect fuzz/ paths. Only .cpp files
// directly in fuzz/ are checked, not those in subfolders.
TEST(ArchitectureMap, NamesEveryFuzzTarget) {
    std::ifstream in(kMap);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& entry : fs::directory_iterator(fs::path(VELORA_SOURCE_DIR) / "fuzz")) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string named = "`fuzz/" + entry.path().filename().string() + "`";
        EXPECT_NE(text.find(named), std::string::npos) << "docs/ARCHITECTURE.md does not name " << named;
    }
}

TEST(ArchitectureMap, NamesOnlyFilesThatAreThere) {
    // With no names this loop passes; NamesEveryFileUnderSrc is the test that fails on an empty
    // map.
    for (const std::string& path : NamedPaths()) {
        EXPECT_TRUE(fs::exists(kSource / path)) << "docs/ARCHITECTURE.md names " << path << ", which is not in src/";
    }
}

}  // namespace
