// The host's real file system for test machines: their files live in temporary directories.
#pragma once

#include "pc/backends.h"

namespace sim {

pc::FileSystem& HostFileSystem();

}  // namespace sim
