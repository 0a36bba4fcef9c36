// The path layer: DOS paths onto the host's file system.
#include "pc/dos/path.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pc {
namespace {

// DOS folds only the letters a to z.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameWithoutCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The entry of the directory whose name equals the component without regard to case; when
// several do, the first in byte order, so the choice never depends on the directory's order.
bool FindWithoutCase(FileSystem& files, const std::string& directory, const std::string& component,
                     std::string& found) {
    std::vector<std::string> names;
    if (!files.ListDirectory(directory.empty() ? "/" : directory, names)) return false;
    std::vector<std::string> matches;
    for (std::string& name : names) {
        if (SameWithoutCase(name, component)) matches.push_back(std::move(name));
    }
    if (matches.empty()) return false;
    found = *std::min_element(matches.begin(), matches.end());
    return true;
}

}  // namespace

std::string ResolveDosPath(FileSystem& files, const std::string& dosPath, const std::string& baseDirectory) {
    std::string path = dosPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Every drive is the root: a drive letter and colon at the start are dropped.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        path.erase(0, 2);
    }

    std::string result = (!path.empty() && path[0] == '/') ? "/" : baseDirectory;
    bool matching = true;   // once a component does not exist, the rest cannot either
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string candidate = Join(result, component);
        if (matching && !files.Exists(candidate)) {
            std::string found;
            if (FindWithoutCase(files, result, component, found)) candidate = Join(result, found);
            else matching = false;
        }
        result = std::move(candidate);
    }
    return result;
}

}  // namespace pc
