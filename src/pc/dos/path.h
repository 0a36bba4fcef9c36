// The path layer between DOS paths and the host's file system: backslashes become slashes, a
// drive letter and colon at the start are dropped (every drive is the root), and each
// component is matched without regard to case when the exact name does not exist.
#pragma once

#include <string>

#include "pc/backends.h"

namespace pc {

// Host path for a DOS path, relative paths starting in baseDirectory (an absolute path); the
// file system is asked which names exist.
std::string ResolveDosPath(FileSystem& files, const std::string& dosPath, const std::string& baseDirectory);

}  // namespace pc
