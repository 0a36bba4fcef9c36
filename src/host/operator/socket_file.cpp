// Making the operator socket's file. A mode set through the path after bind would follow
// whatever another user renamed into place meanwhile (a symbolic link to one of the door's own
// files, say); here the file gets its mode before anyone else can reach it, and what lies at
// the path at the end is checked to be the very file that was made.
#include "host/operator/socket_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/system/unix_socket.h"

namespace host {
namespace {

constexpr mode_t kSocketMode = 0660;
constexpr int kBacklog = 4;
constexpr const char* kPrivateName = "/.velora-XXXXXX";
constexpr const char* kSocketName = "/s";

std::string Reason(const std::string& what, int error) { return "--operator: " + what + ": " + std::strerror(error); }

// True when a door listens on the socket at the address; error holds why a connect failed.
bool SomeoneListens(const sockaddr_un& address, int& error) {
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        error = errno;
        return false;
    }
    const bool listening = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    error = listening ? 0 : errno;
    close(probe);
    return listening;
}

// Another user may put names into a directory that anyone may write, unless it is sticky.
bool OthersMayReplace(const struct stat& directory) {
    return (directory.st_mode & S_IWOTH) != 0 && (directory.st_mode & S_ISVTX) == 0;
}

// Nothing at the path, or a stale socket (removed here); false with the reason otherwise.
bool PathIsFree(const std::string& path, const sockaddr_un& address, std::string& error) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) != 0) {
        if (errno == ENOENT) return true;
        error = Reason("cannot look at " + path, errno);
        return false;
    }
    if (!S_ISSOCK(existing.st_mode)) {
        error = "--operator: " + path + " exists and is not a socket; it is left as it is";
        return false;
    }
    int probeError = 0;
    if (SomeoneListens(address, probeError)) {
        error = "--operator: another door listens on " + path;
        return false;
    }
    if (probeError != ECONNREFUSED) {
        error = Reason("cannot tell whether " + path + " is in use", probeError);
        return false;
    }
    unlink(path.c_str());   // a stale socket left by a door that was killed
    return true;
}

// The door's own directory beside the socket's place: made 0700, so that nobody but the
// door's user (and root) can reach what is bound in it.
class PrivateDirectory {
public:
    explicit PrivateDirectory(const std::string& directory) : path_(directory + kPrivateName) {
        made_ = mkdtemp(path_.data()) != nullptr;
        if (!made_) error_ = errno;
    }
    ~PrivateDirectory() {
        if (!made_) return;
        unlink(SocketPath().c_str());   // left only when the socket was not moved out
        rmdir(path_.c_str());
        if (handle_ >= 0) close(handle_);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    bool made() const { return made_; }
    int error() const { return error_; }
    std::string SocketPath() const { return path_ + kSocketName; }
    // The address to bind to: the socket's path, or when that is too long for an address,
    // the same place reached through an open descriptor of the directory.
    bool Address(sockaddr_un& address) {
        if (UnixAddress(SocketPath(), address)) return true;
        handle_ = open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return handle_ >= 0 && UnixAddress("/proc/self/fd/" + std::to_string(handle_) + kSocketName, address);
    }

private:
    std::string path_;
    bool made_ = false;
    int error_ = 0;
    int handle_ = -1;
};

// Moves the socket to the path unless something is there by now; link and unlink where the
// file system cannot rename that way.
int MoveIntoPlace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// Binds and listens in the private directory with the socket's mode set there; false with
// the reason otherwise.
bool BindPrivately(int fd, PrivateDirectory& directory, SocketFileIdentity& made, std::string& error) {
    sockaddr_un address;
    if (!directory.Address(address)) {
        error = Reason("cannot name a socket in " + directory.SocketPath(), errno);
        return false;
    }
    const mode_t oldMask = umask(0777 & ~kSocketMode);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    umask(oldMask);
    if (bound != 0) {
        error = Reason("cannot create a socket beside the path", bindError);
        return false;
    }
    // A default access list on the directory overrides the umask; the mode is then set here,
    // where no one else can have put anything.
    const std::string boundPath = directory.SocketPath();
    struct stat info {};
    if (lstat(boundPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && (info.st_mode & 07777) != kSocketMode) {
        chmod(boundPath.c_str(), kSocketMode);
    }
    if (lstat(boundPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || (info.st_mode & 07777) != kSocketMode) {
        error = "--operator: cannot give the socket mode 0660";
        return false;
    }
    // Listening before the socket appears at its path: a door that starts at the same moment
    // sees it in use and never takes it for a stale one.
    if (listen(fd, kBacklog) != 0) {
        error = Reason("cannot listen", errno);
        return false;
    }
    made = {info.st_dev, info.st_ino};
    return true;
}

}  // namespace

int MakeSocketFile(const std::string& path, SocketFileIdentity& made, std::string& error) {
    sockaddr_un address;
    if (!UnixAddress(path, address)) {
        error = "--operator: the path \"" + path + "\" is empty or too long for a socket";
        return -1;
    }
    const std::string directory = DirectoryOf(path);
    struct stat place {};
    if (stat(directory.c_str(), &place) != 0) {
        error = Reason("cannot use the directory " + directory, errno);
        return -1;
    }
    if (OthersMayReplace(place)) {
        error = "--operator: anyone may write in " + directory +
                " and it is not sticky, so another user could replace the socket; choose a directory "
                "only the door's users may write";
        return -1;
    }
    if (!PathIsFree(path, address, error)) return -1;

    PrivateDirectory privateDirectory(directory);
    if (!privateDirectory.made()) {
        error = Reason("cannot make a directory in " + directory, privateDirectory.error());
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = Reason("cannot make a socket", errno);
        return -1;
    }
    SocketFileIdentity bound;
    if (!BindPrivately(fd, privateDirectory, bound, error)) {
        close(fd);
        return -1;
    }
    if (const int moveError = MoveIntoPlace(privateDirectory.SocketPath(), path); moveError != 0) {
        close(fd);
        error = moveError == EEXIST ? "--operator: something appeared at " + path + " meanwhile; it is left as it is"
                                    : Reason("cannot create " + path, moveError);
        return -1;
    }
    struct stat there {};
    if (lstat(path.c_str(), &there) != 0 || there.st_dev != bound.device || there.st_ino != bound.inode ||
        (there.st_mode & 07777) != kSocketMode) {
        close(fd);
        error = "--operator: " + path + " was replaced while the door set it up; it is left as it is";
        return -1;
    }
    made = bound;
    return fd;
}

void RemoveSocketFile(const std::string& path, const SocketFileIdentity& made) {
    struct stat now {};
    if (lstat(path.c_str(), &now) == 0 && now.st_dev == made.device && now.st_ino == made.inode) unlink(path.c_str());
}

}  // namespace host
