// Where a door's operator socket lies (see socket_path.h).
#include "host/operator/socket_path.h"

#include <sys/stat.h>

namespace host {

std::string OperatorSocketAt(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return path;
    return path + (path.back() == '/' ? "" : "/") + kDefaultOperatorSocketName;
}

}  // namespace host
