// The path layer between DOS paths and the Linux file system: backslashes become slashes, a
// drive letter and colon at the start are dropped (every drive is the root), and each
// component is matched without regard to case when the exact name does not exist.
#pragma once

#include <string>

namespace pc {

// Linux path for a DOS path, relative paths starting in baseDirectory (an absolute path).
std::string ResolveDosPath(const std::string& dosPath, const std::string& baseDirectory);

}  // namespace pc
