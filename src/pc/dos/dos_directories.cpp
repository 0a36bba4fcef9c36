// DOS drives and directories. Every drive is the root of the host's file system; the current
// directory is the machine's own (the process's working directory is never changed).
#include <algorithm>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/machine_state.h"
#include "pc/dos/path.h"

namespace pc {
namespace {

constexpr int kDriveCount = 26;

// The path in its plain form, worked out from the text alone: no empty or "." components,
// each ".." taking back the component before it (above the root there is nothing to take
// back), no trailing slash.
std::string PlainPath(const std::string& path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
                continue;
            }
            if (absolute) continue;
        }
        components.push_back(std::move(component));
    }
    std::string plain = absolute ? "/" : "";
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) plain += '/';
        plain += components[i];
    }
    return plain.empty() ? std::string(".") : plain;
}

}  // namespace

std::string CurrentLinuxDirectory() {
    if (MachineState* m = MachineIfRunning(); m && !m->currentDirectory.empty()) {
        return m->currentDirectory;
    }
    return "/";
}

std::string DosTrueName(const std::string& dosPath) {
    // "/bbs/node1/.", "/bbs/node1/", "/bbs/./node1" and "/bbs/x/../node1" name /bbs/node1.
    return PlainPath(ResolveDosPath(MachineFiles(), dosPath, CurrentLinuxDirectory()));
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
    FileSystem& files = MachineFiles();
    const std::string hostPath = ResolveDosPath(files, dosPath, CurrentLinuxDirectory());
    if (!files.IsDirectory(hostPath)) throw RuntimeFailure("No such directory: " + dosPath);
    m.currentDirectory = PlainPath(hostPath);
}

}  // namespace pc
