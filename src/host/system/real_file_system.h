// The Linux file system as the stand-in PC's file system backend.
#pragma once

#include <string>

#include "pc/backends.h"

namespace host {

class RealFileSystem : public pc::FileSystem {
public:
    bool Exists(const std::string& path) override;
    bool IsDirectory(const std::string& path) override;
    bool ListDirectory(const std::string& path, std::vector<std::string>& names) override;
    std::unique_ptr<pc::FileReader> OpenForReading(const std::string& path, std::string& reason) override;
    pc::AppendOutcome Append(const std::string& path, const std::string& bytes) override;
    DeleteOutcome Delete(const std::string& path, std::string& reason) override;
    pc::ReplaceOutcome Replace(const std::string& path, const std::string& bytes) override;
    std::string WorkingDirectory() override;
};

}  // namespace host
