// Making the operator socket's file. A mode set through the path after bind would follow
// whatever another user renamed into place meanwhile (a symbolic link to one of the door's own
// files, say); here the file gets its mode before anyone else can reach it, and what lies at
// its name at the end is checked to be the very file that was made. A Unix socket is bound and
// connected by a path: the path used is the directory's descriptor in /proc/self/fd, which the
// kernel resolves through the descriptor, not through the names that led to it.
#include "host/operator/socket_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/operator/operator_wire.h"
#include "host/system/signals.h"
#include "host/system/steady_clock.h"
#include "host/system/unix_socket.h"

namespace host {
namespace {

constexpr mode_t kSocketMode = 0660;
// Connections the kernel keeps for the door while it looks elsewhere.
constexpr int kBacklog = 16;
constexpr const char* kPrivatePrefix = ".velora-";
constexpr size_t kPrivateRandom = 6;
constexpr int kPrivateTries = 100;
constexpr const char* kSocketName = "s";
// How long a listener found at the path has to greet as a door.
constexpr int64_t kProbeMillis = 500;

std::string Reason(const std::string& what, int error) { return "--operator: " + what + ": " + std::strerror(error); }

// The path that reaches name through the open directory.
std::string Through(int directory, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(directory) + "/" + name;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether what accepted on fd greets as a door within the probe's time; nothing is sent.
bool GreetsAsADoor(int fd) {
    const int64_t deadline = SteadyMillis() + kProbeMillis;
    wire::Reader reader;
    while (true) {
        wire::Message message;
        const wire::Reader::Result result = reader.Next(message);
        if (result == wire::Reader::Result::Message) return wire::IsGreeting(message);
        if (result == wire::Reader::Result::Malformed) return false;
        uint8_t buffer[64];
        const size_t n = ReceiveBefore(fd, buffer, sizeof buffer, deadline);
        if (n == 0) return false;
        reader.Feed(buffer, n);
    }
}

// Another user may put names into a directory that anyone may write, unless it is sticky.
bool OthersMayReplace(const struct stat& directory) {
    return (directory.st_mode & S_IWOTH) != 0 && (directory.st_mode & S_ISVTX) == 0;
}

// Nothing at the name, or a stale socket (removed here); false with the reason otherwise.
bool PlaceIsFree(int directory, const std::string& name, const std::string& path, std::string& error) {
    struct stat existing {};
    if (fstatat(directory, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        error = Reason("cannot look at " + path, errno);
        return false;
    }
    if (!S_ISSOCK(existing.st_mode)) {
        error = "--operator: " + path + " exists and is not a socket; it is left as it is";
        return false;
    }
    int probeError = 0;
    const OwnedFd probe = ConnectUnix(Through(directory, name), SteadyMillis() + kProbeMillis, probeError);
    if (probe) {
        const bool door = GreetsAsADoor(probe.Get());
        if (DoorSignalPending()) error.clear();
        else if (door) error = "--operator: another door listens on " + path;
        else error = "--operator: a program that is not a door listens on " + path + "; it is left as it is";
        return false;
    }
    if (probeError == EINTR) {
        error.clear();   // a signal: the door ends as it says
        return false;
    }
    if (probeError == EAGAIN) {
        error = "--operator: something listens on " + path + " but takes no connection; it is left as it is";
        return false;
    }
    if (probeError != ECONNREFUSED) {
        error = Reason("cannot tell whether " + path + " is in use", probeError);
        return false;
    }
    // A stale socket left by a door that was killed, when it is still the one looked at.
    struct stat now {};
    if (fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, existing)) {
        error = "--operator: " + path + " changed while the door looked at it; it is left as it is";
        return false;
    }
    if (unlinkat(directory, name.c_str(), 0) != 0) {
        error = Reason("cannot remove the stale socket " + path, errno);
        return false;
    }
    return true;
}

// A fresh name for the private directory.
std::string PrivateName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[kPrivateRandom] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        const uint64_t fallback = uint64_t(SteadyMicros()) ^ uint64_t(getpid()) << 20;
        for (size_t i = 0; i < kPrivateRandom; ++i) random[i] = uint8_t(fallback >> (8 * i));
    }
    std::string name = kPrivatePrefix;
    for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

// The door's own directory beside the socket's place: made 0700, so that nobody but the
// door's user (and root) can reach what is bound in it; removed with whatever is left in it.
class PrivateDirectory {
public:
    explicit PrivateDirectory(int parent) : parent_(parent) {
        for (int tries = 0; tries < kPrivateTries && !made_; ++tries) {
            name_ = PrivateName();
            made_ = mkdirat(parent_, name_.c_str(), 0700) == 0;
            error_ = made_ ? 0 : errno;
            if (!made_ && error_ != EEXIST) return;
        }
        if (!made_) return;
        handle_.Reset(openat(parent_, name_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!handle_) error_ = errno;
    }
    ~PrivateDirectory() {
        if (!made_) return;
        if (handle_) unlinkat(handle_.Get(), kSocketName, 0);   // left only when the socket was not moved out
        unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    bool usable() const { return made_ && handle_; }
    int error() const { return error_; }
    int handle() const { return handle_.Get(); }

private:
    int parent_;
    std::string name_;
    bool made_ = false;
    int error_ = 0;
    OwnedFd handle_;
};

// Moves the socket to its name unless something is there by now; link and unlink where the
// file system cannot rename that way.
int MoveIntoPlace(int from, int to, const std::string& name) {
    if (renameat2(from, kSocketName, to, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(from, kSocketName, to, name.c_str(), 0) != 0) return errno;
    unlinkat(from, kSocketName, 0);
    return 0;
}

// Binds and listens in the private directory with the socket's mode set there; false with
// the reason otherwise.
bool BindPrivately(int fd, const PrivateDirectory& directory, SocketFileIdentity& made, std::string& error) {
    sockaddr_un address;
    if (!UnixAddress(Through(directory.handle(), kSocketName), address)) {
        error = "--operator: cannot name a socket in the door's own directory";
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
    struct stat info {};
    const int at = directory.handle();
    if (fstatat(at, kSocketName, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode) &&
        (info.st_mode & 07777) != kSocketMode) {
        fchmodat(at, kSocketName, kSocketMode, 0);
    }
    if (fstatat(at, kSocketName, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode) ||
        (info.st_mode & 07777) != kSocketMode) {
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

OwnedFd MakeSocketFile(const std::string& path, SocketPlace& place, std::string& error) {
    sockaddr_un address;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!UnixAddress(path, address) || name.empty() || name == "." || name == "..") {
        error = "--operator: the path \"" + path + "\" is empty, names no file or is too long for a socket";
        return OwnedFd();
    }
    const std::string directoryPath = DirectoryOf(path);
    OwnedFd directory(open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) {
        error = errno == ENOTDIR || errno == ELOOP
                    ? "--operator: " + directoryPath + " is not a directory (a symbolic link is not followed)"
                    : Reason("cannot use the directory " + directoryPath, errno);
        return OwnedFd();
    }
    struct stat info {};
    if (fstat(directory.Get(), &info) != 0) {
        error = Reason("cannot use the directory " + directoryPath, errno);
        return OwnedFd();
    }
    if (OthersMayReplace(info)) {
        error = "--operator: anyone may write in " + directoryPath +
                " and it is not sticky, so another user could replace the socket; choose a directory "
                "only the door's users may write";
        return OwnedFd();
    }
    if (!UnixAddress(Through(directory.Get(), name), address)) {
        error = "--operator: the name \"" + name + "\" is too long for a socket";
        return OwnedFd();
    }
    if (!PlaceIsFree(directory.Get(), name, path, error)) return OwnedFd();

    PrivateDirectory privateDirectory(directory.Get());
    if (!privateDirectory.usable()) {
        error = Reason("cannot make a directory in " + directoryPath, privateDirectory.error());
        return OwnedFd();
    }
    OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        error = Reason("cannot make a socket", errno);
        return OwnedFd();
    }
    SocketFileIdentity bound;
    if (!BindPrivately(fd.Get(), privateDirectory, bound, error)) return OwnedFd();
    if (const int moveError = MoveIntoPlace(privateDirectory.handle(), directory.Get(), name); moveError != 0) {
        error = moveError == EEXIST ? "--operator: something appeared at " + path + " meanwhile; it is left as it is"
                                    : Reason("cannot create " + path, moveError);
        return OwnedFd();
    }
    struct stat there {};
    if (fstatat(directory.Get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != bound.device ||
        there.st_ino != bound.inode || (there.st_mode & 07777) != kSocketMode) {
        error = "--operator: " + path + " was replaced while the door set it up; it is left as it is";
        return OwnedFd();
    }
    place.directory = std::move(directory);
    place.name = name;
    place.made = bound;
    return fd;
}

void RemoveSocketFile(const SocketPlace& place) {
    if (!place.directory) return;
    struct stat now {};
    if (fstatat(place.directory.Get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == place.made.device && now.st_ino == place.made.inode) {
        unlinkat(place.directory.Get(), place.name.c_str(), 0);
    }
}

}  // namespace host
