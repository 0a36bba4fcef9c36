// The Linux file system behind the DOS file services: open, read, append, unlink, replace
// (write beside, then rename) and the directory look-ups, with strerror texts as the reasons.
#include "host/system/real_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/system/owned_fd.h"

namespace host {
namespace {

class DescriptorReader : public pc::FileReader {
public:
    explicit DescriptorReader(int fd) : fd_(fd) {}

    long Read(char* buffer, size_t capacity, std::string& reason) override {
        ssize_t n;
        do n = read(fd_.Get(), buffer, capacity);
        while (n < 0 && errno == EINTR);
        if (n < 0) reason = std::strerror(errno);
        return long(n);
    }

private:
    OwnedFd fd_;
};

// A full disk took only the first part of a text: the part is cut off again, so that a line is
// in the file whole or not at all. With O_APPEND the offset stands at the end of what this
// write put in; when another program has appended behind it, the part has to stay.
void TakeBackPartialAppend(int fd, size_t written) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat info;
    if (end < off_t(written) || fstat(fd, &info) != 0 || info.st_size != end) return;
    if (ftruncate(fd, end - off_t(written)) != 0) {
        // The piece stays; the failure is reported all the same.
    }
}

// What a file that is no regular file is, for the reason a read is refused.
struct FileKind {
    mode_t type;
    const char* name;
};
constexpr FileKind kNotRegular[] = {
    {S_IFIFO, "a FIFO"},
    {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},
    {S_IFSOCK, "a socket"},
};

std::string NotRegularReason(mode_t mode) {
    for (const FileKind& kind : kNotRegular) {
        if ((mode & S_IFMT) == kind.type) return std::string("not a regular file but ") + kind.name;
    }
    return "not a regular file";
}

pc::AppendOutcome Failed(pc::AppendOutcome::Step step, int error) {
    return pc::AppendOutcome{step, std::strerror(error)};
}

// Writes all the bytes, also when a write takes only part of them; the errno of a failure
// (ENOSPC for a write that takes nothing), or 0.
int WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += size_t(n);
    }
    return 0;
}

// A name in the file's directory that no other node's replacement uses: a dot (hidden from a
// plain listing), the file's own name and a random suffix.
std::string BesideName(const std::string& path) {
    static uint64_t drawn = 0;   // without random bytes: the process and a count
    uint64_t suffix = 0;
    if (getrandom(&suffix, sizeof suffix, GRND_NONBLOCK) != ssize_t(sizeof suffix)) {
        suffix = uint64_t(getpid()) << 32 | ++drawn;
    }
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(suffix));
    return directory + "." + name + "." + hex;
}

// How often a name already taken is drawn again before the replacement gives up.
constexpr int kBesideNameTries = 16;

}  // namespace

bool RealFileSystem::Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool RealFileSystem::IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RealFileSystem::ListDirectory(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return true;
}

std::unique_ptr<pc::FileReader> RealFileSystem::OpenForReading(const std::string& path, std::string& reason) {
    // Without O_NONBLOCK a FIFO would hold the door in open() until some writer came; whatever
    // is opened, only a regular file is read (a device such as /dev/zero never ends).
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    auto reader = std::make_unique<DescriptorReader>(fd);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = NotRegularReason(info.st_mode);
        return nullptr;
    }
    return reader;
}

pc::AppendOutcome RealFileSystem::Append(const std::string& path, const std::string& bytes) {
    using Step = pc::AppendOutcome::Step;
    // O_NONBLOCK: a log that is a FIFO with no reader fails at once instead of holding the door.
    int opened;
    do opened = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) return Failed(Step::Open, errno);
    OwnedFd file(opened);
    const int fd = file.Get();
    // One write for the whole text: with O_APPEND another program appending to the same file
    // never lands inside it. Only a short write (a full disk) needs a second one.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            if (done > 0) TakeBackPartialAppend(fd, done);
            return Failed(Step::Write, error);
        }
        done += size_t(n);
    }
    // The last close is the file system's last word on the text (a full disk may show only
    // here), so its answer is read rather than left to the owner.
    if (close(file.Release()) != 0 && errno != EINTR) return Failed(Step::Close, errno);
    return {};
}

pc::FileSystem::DeleteOutcome RealFileSystem::Delete(const std::string& path, std::string& reason) {
    if (unlink(path.c_str()) == 0) return DeleteOutcome::Deleted;
    const int error = errno;
    reason = std::strerror(error);
    return error == ENOENT ? DeleteOutcome::NoSuchFile : DeleteOutcome::Refused;
}

pc::ReplaceOutcome RealFileSystem::Replace(const std::string& path, const std::string& bytes) {
    using Step = pc::ReplaceOutcome::Step;
    const auto failed = [](Step step, int error) { return pc::ReplaceOutcome{step, std::strerror(error)}; };
    std::string beside;
    OwnedFd fd;
    for (int tries = 0; !fd && tries < kBesideNameTries; ++tries) {
        beside = BesideName(path);
        // O_EXCL: a name another program has taken is never written into. O_NOFOLLOW: nor is
        // a link someone put under the name.
        int opened;
        do opened = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        while (opened < 0 && errno == EINTR);
        if (opened < 0 && errno != EEXIST) return failed(Step::Create, errno);
        fd.Reset(opened);
    }
    if (!fd) return failed(Step::Create, EEXIST);
    if (const int error = WriteAll(fd.Get(), bytes); error != 0) {
        unlink(beside.c_str());
        return failed(Step::Write, error);
    }
    if (close(fd.Release()) != 0 && errno != EINTR) {
        const int error = errno;
        unlink(beside.c_str());
        return failed(Step::Write, error);
    }
    // rename(2) puts the new file under the name in one step: whoever opens the path gets the
    // old file or the new one.
    if (rename(beside.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(beside.c_str());
        return failed(Step::Rename, error);
    }
    return {};
}

std::string RealFileSystem::WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string("/") : cwd.string();
}

}  // namespace host
