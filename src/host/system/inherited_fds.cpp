// A BBS that marks nothing close-on-exec hands the door whatever it had open: the caller's TCP
// socket under another number, its own script files, pipes. Kept open, they hold a caller's
// connection after the BBS has closed its copy and keep a pipe's reader from ever seeing its
// end; the door has no use for them, so it closes them at start-up.
#include "host/system/inherited_fds.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace host {
namespace {

constexpr int kFirstAboveStandardStreams = 3;

// The descriptors the process has open above the standard streams, from /proc/self/fd; false
// when that cannot be read.
bool OpenDescriptors(std::vector<int>& numbers) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return false;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == own) continue;
        if (number >= kFirstAboveStandardStreams) numbers.push_back(int(number));
    }
    closedir(dir);
    return true;
}

// Without /proc every possible number is looked at, up to the process's limit (bounded, so that
// an unlimited limit does not make start-up endless).
std::vector<int> EveryPossibleDescriptor() {
    constexpr long kMostLookedAt = 65536;
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > kMostLookedAt) limit = kMostLookedAt;
    std::vector<int> numbers;
    for (long number = kFirstAboveStandardStreams; number < limit; ++number) numbers.push_back(int(number));
    return numbers;
}

}  // namespace

void CloseInheritedDescriptors(int keep) {
    std::vector<int> numbers;
    if (!OpenDescriptors(numbers)) numbers = EveryPossibleDescriptor();
    for (const int number : numbers) {
        if (number == keep) continue;
        const int flags = fcntl(number, F_GETFD);
        if (flags < 0 || (flags & FD_CLOEXEC) != 0) continue;
        close(number);
    }
}

}  // namespace host
