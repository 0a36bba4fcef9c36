// One real file system shared by every test machine (it holds no state).
#include "support/host_files.h"

#include "host/system/real_file_system.h"

namespace sim {

pc::FileSystem& HostFileSystem() {
    static host::RealFileSystem files;
    return files;
}

}  // namespace sim
