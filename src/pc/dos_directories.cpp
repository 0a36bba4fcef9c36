// DOS drives and directories. Every drive is the root of the Linux file system; the current
// directory is the machine's own (the process's working directory is never changed).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "pc/dos.h"
#include "pc/machine_state.h"
#include "pc/path.h"

namespace pc {
namespace {

constexpr int kDriveCount = 26;

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string CurrentLinuxDirectory() {
    if (MachineState* m = MachineIfRunning(); m && !m->currentDirectory.empty()) {
        return m->currentDirectory;
    }
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string("/") : cwd.string();
}

std::string DosTrueName(const std::string& dosPath) {
    // "/bbs/node1/." and "/bbs/node1/" name /bbs/node1.
    std::string path = std::filesystem::path(ResolveDosPath(dosPath, CurrentLinuxDirectory())).lexically_normal();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

int DosGetDefaultDrive() {
    ServicePoint();
    return Machine().defaultDrive;
}

void DosSelectDrive(int drive) {
    ServicePoint();
    // DOS keeps the drive when the number names none.
    if (drive >= 0 && drive < kDriveCount) Machine().defaultDrive = drive;
}

bool DosGetCurrentDirectory(int drive, std::string& path) {
    ServicePoint();
    if (drive < 0 || drive > kDriveCount) return false;   // 0 is the default drive
    std::string directory = CurrentLinuxDirectory();
    // Without drive, leading or trailing backslash; the root gives an empty text.
    const size_t first = directory.find_first_not_of('/');
    directory = first == std::string::npos ? std::string() : directory.substr(first);
    while (!directory.empty() && directory.back() == '/') directory.pop_back();
    std::replace(directory.begin(), directory.end(), '/', '\\');
    path = directory;
    return true;
}

void DosChangeDirectory(const std::string& dosPath) {
    ServicePoint();
    MachineState& m = Machine();
    if (dosPath.empty()) throw RuntimeFailure("Cannot change to an empty directory path");
    const std::string linuxPath = ResolveDosPath(dosPath, CurrentLinuxDirectory());
    if (!IsDirectory(linuxPath)) throw RuntimeFailure("No such directory: " + dosPath);
    std::string normal = std::filesystem::path(linuxPath).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    m.currentDirectory = normal;
}

}  // namespace pc
