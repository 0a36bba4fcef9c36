// Installing from a user's checkout: the user builds as themselves, root installs what was
// built with ./velora-build install, and the tree stays the user's, every file in it theirs to
// build over and to clean. The user here is nobody; the build is the binary under test, copied
// in where the user's build would have put it. Needs root (to be root and to become nobody).
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/kit_support.h"

namespace e2e::kit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "nobody";

class KitInstallFlow : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: root installs, and becomes " << kUser << " to build";
        const passwd* user = getpwnam(kUser);
        if (user == nullptr) GTEST_SKIP() << "no user " << kUser;
        for (const char* tool : {"make", "setpriv"}) {
            if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        }
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        // The user can reach their tree; the installed files land beside it, root's.
        fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // A checkout as the user has it: what install reads, and the sources a build is made from.
        const fs::path source = SourceDir();
        fs::create_directories(tree_);
        for (const char* part : {"Makefile", "velora-build", "CMakeLists.txt", "scripts", "examples", "docs", "src"}) {
            fs::copy(source / part, tree_ / part, fs::copy_options::recursive);
        }
        ShellResult owned = RunShell("chown -R " + std::to_string(uid_) + ":" + std::to_string(gid_) + " " +
                                         ShellQuote(tree_.string()),
                                     "/");
        ASSERT_EQ(owned.status.code, 0) << owned.err;
    }

    // The user's build: the binary under test where ./velora-build program leaves it.
    void UserBuilds() const {
        ShellResult build = AsUser("mkdir -p build-demo && cat >build-demo/velora && chmod 0755 build-demo/velora",
                                   "<" + ShellQuote(BinaryPath()));
        ASSERT_EQ(build.status.code, 0) << build.err;
    }

    ShellResult AsUser(const std::string& script, const std::string& redirection = "") const {
        return RunShell("setpriv --reuid=" + std::to_string(uid_) + " --regid=" + std::to_string(gid_) +
                            " --clear-groups sh -ec " + ShellQuote(script) + " " + redirection,
                        tree_.string());
    }
    ShellResult AsRoot(const std::string& target) const {
        return RunShell("./velora-build " + target + " DESTDIR=" + ShellQuote(dest_.string()) + " PREFIX=/usr 2>&1",
                        tree_.string());
    }

    // Every file and directory of the tree not owned by the user.
    std::vector<std::string> NotTheUsers() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(tree_)) {
            struct stat info {};
            if (lstat(entry.path().c_str(), &info) != 0 || info.st_uid != uid_) found.push_back(entry.path().string());
        }
        return found;
    }

    TempDir scratch_;
    const fs::path tree_ = fs::path(scratch_.path()) / "tree";
    const fs::path dest_ = fs::path(scratch_.path()) / "dest";
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Built by the user, installed by root: root copies the user's build and builds nothing, the
// user can clean the tree afterwards, and uninstall needs nothing but make and ends cleanly.
TEST_F(KitInstallFlow, RootInstallsTheUsersBuildAndLeavesTheTreeTheirs) {
    UserBuilds();
    ShellResult install = AsRoot("install");
    ASSERT_EQ(install.status.code, 0) << install.out;
    EXPECT_EQ(ReadText(dest_ / "usr/bin/velora"), ReadText(BinaryPath()));
    EXPECT_TRUE(fs::exists(dest_ / "usr/share/velora/velora.cfg"));
    // Nothing was configured or compiled.
    EXPECT_EQ(install.out.find("cmake"), std::string::npos) << install.out;
    EXPECT_FALSE(fs::exists(tree_ / "build-demo/CMakeCache.txt"));
    EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});

    ShellResult clean = AsUser("make clean");
    EXPECT_EQ(clean.status.code, 0) << clean.out << clean.err;
    EXPECT_FALSE(fs::exists(tree_ / "build-demo"));

    ShellResult uninstall = AsRoot("uninstall");
    EXPECT_EQ(uninstall.status.code, 0) << uninstall.out;
    for (const char* unwanted : {"install-deps", "Error", "error", "ignored"}) {
        EXPECT_EQ(uninstall.out.find(unwanted), std::string::npos) << unwanted << " in:\n" << uninstall.out;
    }
    EXPECT_FALSE(fs::exists(dest_ / "usr"));
    EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});
}

// Root installing from a tree with no build, or with a build older than the sources, installs
// nothing, says what the user is to run first, and makes nothing in the tree.
TEST_F(KitInstallFlow, RootRefusesAMissingOrOutOfDateBuildAndMakesNothing) {
    ShellResult unbuilt = AsRoot("install");
    EXPECT_NE(unbuilt.status.code, 0);
    EXPECT_NE(unbuilt.out.find("./velora-build program"), std::string::npos) << unbuilt.out;
    EXPECT_FALSE(fs::exists(tree_ / "build-demo"));

    UserBuilds();
    // The sources changed after the build (the build dated back, as by a later checkout).
    ShellResult edit = AsUser("touch -d 2001-01-01 build-demo/velora");
    ASSERT_EQ(edit.status.code, 0) << edit.err;
    ShellResult stale = AsRoot("install");
    EXPECT_NE(stale.status.code, 0);
    EXPECT_NE(stale.out.find("older than the sources"), std::string::npos) << stale.out;
    EXPECT_FALSE(fs::exists(dest_ / "usr/bin/velora"));
    EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e::kit
