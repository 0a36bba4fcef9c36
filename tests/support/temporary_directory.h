// A fresh directory under the system's temporary directory, removed with all it holds.
#pragma once

#include <string>

namespace sim {

class TemporaryDirectory {
public:
    // The directory is named "velora-TAG-" and six random characters; throws std::runtime_error
    // when none can be made.
    explicit TemporaryDirectory(const std::string& tag);
    // Removes it, also when a test took away the owner's permissions.
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Leaves the directory in place, for a look at it after the run.
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

}  // namespace sim
