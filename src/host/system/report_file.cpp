// The report file.
#include "host/system/report_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

std::string reportPath;
std::string reportNodeDirectory;
pid_t reportingProcess = 0;

// What a file that is not a regular one is, for the reason a report gives.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "no regular file";
}

// Whether a symbolic link in the directory can only have been put there by the door's own user
// or by root: the directory is theirs and nobody else may write it.
bool OnlyItsOwnerWrites(const struct stat& directory) {
    const bool trustedOwner = directory.st_uid == 0 || directory.st_uid == geteuid();
    return trustedOwner && (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return path;
    std::string directory = here;
    // "." and a leading "./" name the working directory itself ("-n . -o velora.sock").
    std::string rest = path;
    while (rest.compare(0, 2, "./") == 0) rest.erase(0, rest.find_first_not_of('/', 2));
    if (rest == "." || rest.empty()) return directory;
    if (directory.back() != '/') directory += '/';
    return directory + rest;
}

pid_t ReportingProcessId() { return reportingProcess != 0 ? reportingProcess : getpid(); }
void SetReportingProcessId(pid_t pid) { reportingProcess = pid; }

std::string VisibleControlBytes(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20) {
            shown += '^';
            shown += char(c + 0x40);
        } else if (c == 0x7F) {
            shown += "^?";
        } else {
            shown += char(c);
        }
    }
    return shown;
}

void SetReportFile(const std::string& path, const std::string& nodeDirectory) {
    reportPath = AbsolutePath(path);
    reportNodeDirectory = AbsolutePath(nodeDirectory);
}

std::string ReportFilePath() { return reportPath; }

std::string ReportLine(const std::string& text, std::time_t when, pid_t pid, const std::string& nodeDirectory) {
    char stamp[32] = "";
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = stamp;
    line.append(" velora[").append(std::to_string(pid)).append("]");
    if (!nodeDirectory.empty()) line.append(" node ").append(VisibleControlBytes(nodeDirectory));
    line.append(": ").append(VisibleControlBytes(text)).append("\n");
    return line;
}

OwnedFd OpenReportFile(std::string& reason) {
    if (reportPath.empty()) {
        reason = "there is no report file";
        return OwnedFd();
    }
    // The name is opened in the directory as it is now (a descriptor of its own), so that the
    // directory looked at is the one the file is opened in.
    const size_t slash = reportPath.rfind('/');
    const std::string directoryPath = slash == std::string::npos ? "." : slash == 0 ? "/" : reportPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? reportPath : reportPath.substr(slash + 1);
    OwnedFd directory(open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat directoryInfo {};
    if (!directory || fstat(directory.Get(), &directoryInfo) != 0) {
        reason = std::strerror(errno);
        return OwnedFd();
    }
    // O_NONBLOCK: a FIFO at the path must not hold the door in open() (without a reader it is
    // refused at once, with one it is opened and then refused as no regular file). O_NOFOLLOW
    // where someone else may have put a link there: a door running as root must not append to,
    // or create, a file of that someone's choosing.
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!OnlyItsOwnerWrites(directoryInfo)) flags |= O_NOFOLLOW;
    OwnedFd file;
    int fd;
    do fd = openat(directory.Get(), name.c_str(), flags, 0644);
    while (fd < 0 && errno == EINTR);
    file.Reset(fd);
    if (!file) {
        const int error = errno;
        struct stat there {};
        if (error == ELOOP && (flags & O_NOFOLLOW) != 0) {
            reason = "it is a symbolic link, which is not followed in a directory that others may write";
        } else if (fstatat(directory.Get(), name.c_str(), &there, (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
                   !S_ISREG(there.st_mode)) {
            reason = "it is " + KindOf(there.st_mode) + ", not a regular file";
        } else {
            reason = std::strerror(error);
        }
        return OwnedFd();
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) {
        reason = std::strerror(errno);
        return OwnedFd();
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "it is " + KindOf(info.st_mode) + ", not a regular file";
        return OwnedFd();
    }
    // Writes to a regular file do not wait anyway; without the flag no file system may answer
    // a write with EAGAIN.
    fcntl(file.Get(), F_SETFL, O_WRONLY | O_APPEND);
    return file;
}

// Why a short write is taken back only while the file still ends where our bytes end: with
// O_APPEND each write() lands at the end of the file as it is at that moment, and the file's
// offset afterwards is just past the bytes written. A short write leaves [end - written, end).
// If the file's size is still end, nothing came after those bytes and cutting them leaves the
// file ending with the last whole line. If it is larger, another door has appended its line
// after ours; cutting would take that line too, so ours stays (it is not ended, but no line of
// another is lost). The one case left open, another door's write landing between the look at
// the size and the cut, needs a disk that is full for us and has room for them at the same
// moment; its line is then cut with ours, and the file still ends with a whole line.
bool AppendWholeLine(int fd, const std::string& line, std::string& reason) {
    ssize_t written;
    do written = write(fd, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    if (written == ssize_t(line.size())) return true;
    if (written < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (written > 0 && end >= written && fstat(fd, &info) == 0 && info.st_size == end) {
        while (ftruncate(fd, end - written) != 0 && errno == EINTR) {
        }
    }
    reason = "only " + std::to_string(written) + " of the line's " + std::to_string(line.size()) +
             " bytes could be written (the disk is full or the file at its size limit)";
    return false;
}

bool AppendToReportFile(const std::string& text, std::string& reason) {
    if (reportPath.empty()) return true;
    const std::string line = ReportLine(text, std::time(nullptr), ReportingProcessId(), reportNodeDirectory);
    const OwnedFd file = OpenReportFile(reason);
    return file && AppendWholeLine(file.Get(), line, reason);
}

void AppendToReportFile(const std::string& text) {
    std::string reason;
    AppendToReportFile(text, reason);
}

}  // namespace host
