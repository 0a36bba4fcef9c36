// A fresh temporary directory for one test, made with mkdtemp so that parallel runs never share one.
#include "support/temporary_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace sim {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory(const std::string& tag) {
    std::string pattern = (fs::temp_directory_path() / ("velora-" + tag + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (keep_) return;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

}  // namespace sim
