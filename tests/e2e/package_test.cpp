// The Debian package as a sysop gets it: make deb builds it the Debian way, it unpacks into a
// scratch root with the binary, the manual page and the examples where they belong, the
// unpacked binary runs the bundled example, and lintian finds no error in it. The example service
// units go with the documentation, out of the example door directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/kit_support.h"

namespace e2e::kit {
namespace {

namespace fs = std::filesystem;

// Building the package compiles the whole door once more: a limit well past any machine's pace.
constexpr int kPackageSeconds = 900;

ShellResult RunLong(const std::string& script, const std::string& directory) {
    return RunShell(script, directory, {}, kPackageSeconds);
}

TEST(Package, BuildsUnpacksRunsTheExampleAndHasNoLintianErrors) {
    for (const char* tool : {"dpkg-buildpackage", "dh", "lintian", "fakeroot"}) {
        if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    }
    TempDir scratch;
    const std::string output = scratch.PathOf("deb");
    ShellResult build = RunLong("make deb BUILD_DEB=" + ShellQuote(output), SourceDir());
    ASSERT_EQ(build.status.code, 0) << build.out << build.err;
    // The package's version is the program's.
    std::string arch = RunLong("dpkg --print-architecture", "/").out;
    while (!arch.empty() && arch.back() == '\n') arch.pop_back();
    const std::string package = output + "/velora_" VELORA_VERSION "_" + arch + ".deb";
    ASSERT_TRUE(fs::exists(package)) << build.out;

    const std::string root = scratch.PathOf("root");
    ShellResult unpack = RunLong("dpkg -x " + ShellQuote(package) + " " + ShellQuote(root), "/");
    ASSERT_EQ(unpack.status.code, 0) << unpack.err;
    for (const char* file : {"usr/bin/velora", "usr/share/man/man1/velora.1.gz", "usr/share/velora/velora.cfg",
                             "usr/share/velora/DOOR.SYS", "usr/share/velora/keyword1.txt",
                             "usr/share/doc/velora/systemd/velora-telnet.socket",
                             "usr/share/doc/velora/systemd/velora-telnet@.service",
                             "usr/share/doc/velora/systemd/guest-DOOR.SYS"}) {
        EXPECT_TRUE(fs::exists(root + "/" + file)) << file;
    }
    EXPECT_FALSE(fs::exists(root + "/usr/share/velora/systemd"));
    // The wrapper scripts are packaged executable.
    for (const char* script : {"usr/share/velora/velora-door", "usr/share/velora/velora-envy"}) {
        EXPECT_EQ(access((root + "/" + script).c_str(), X_OK), 0) << script;
    }
    // The package says under which licence it comes.
    const std::string licence = ReadText(root + "/usr/share/doc/velora/copyright");
    EXPECT_NE(licence.find("\nLicense: MIT\n"), std::string::npos) << licence;

    const std::string binary = root + "/usr/bin/velora";
    ShellResult version = RunLong(ShellQuote(binary) + " --version", "/");
    EXPECT_EQ(version.out, "velora " VELORA_VERSION "\n");
    const std::string work = scratch.PathOf("work");
    CopyDirectoryFiles(root + "/usr/share/velora", work);
    ShellResult check = RunLong(ShellQuote(binary) + " --check velora.cfg", work);
    EXPECT_EQ(check.status.code, 0) << check.out;
    EXPECT_NE(check.out.find("velora --check: no findings\n"), std::string::npos) << check.out;

    // lintian leaves a cache file in the temporary directory: it gets one in the scratch's.
    const std::string lintTemp = scratch.PathOf("lintian-tmp");
    fs::create_directories(lintTemp);
    ShellResult lint = RunLong("TMPDIR=" + ShellQuote(lintTemp) + " lintian " + ShellQuote(package), "/");
    EXPECT_EQ(lint.status.code, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
}

}  // namespace
}  // namespace e2e::kit
