// The operator socket. Everything is non-blocking and looked at only when the input epoch has
// moved (the idle wait saw a descriptor become readable, or the door slept), so a door without
// an attached operator makes no system call for it between waits.
#include "host/operator/operator_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/system/signals.h"
#include "host/operator/unix_socket.h"
#include "pc/bios.h"

namespace host {
namespace {

constexpr mode_t kSocketMode = 0660;
// A client this far behind with its screen is not reading: the session ends.
constexpr size_t kMaxBacklog = 1 << 20;
constexpr const char* kBusy = "another operator is attached to this door";

// True when a door listens on the socket at path.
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

}  // namespace

bool OperatorServer::Listen(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!UnixAddress(path, address)) {
        error = "--operator: the path \"" + path + "\" is empty or too long for a socket";
        return false;
    }
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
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
            error = "--operator: cannot tell whether " + path + " is in use: " + std::strerror(probeError);
            return false;
        }
        unlink(path.c_str());   // a stale socket left by a door that was killed
    } else if (errno != ENOENT) {
        error = "--operator: cannot look at " + path + ": " + std::strerror(errno);
        return false;
    }

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("--operator: cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    // The file gets its mode at bind from the umask; chmod then makes it exactly 0660 also
    // under a umask that allows less, and the check below holds whatever happened.
    const mode_t oldMask = umask(0777 & ~kSocketMode);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    umask(oldMask);
    if (bound != 0) {
        close(fd);
        error = "--operator: cannot create " + path + ": " + std::strerror(bindError);
        return false;
    }
    struct stat made {};
    if (chmod(path.c_str(), kSocketMode) != 0 || lstat(path.c_str(), &made) != 0 || !S_ISSOCK(made.st_mode) ||
        (made.st_mode & 07777) != kSocketMode || listen(fd, 4) != 0) {
        error = "--operator: cannot set up " + path + " with mode 0660: " + std::strerror(errno);
        unlink(path.c_str());
        close(fd);
        return false;
    }
    path_ = path;
    listen_ = fd;
    device_ = made.st_dev;
    inode_ = made.st_ino;
    clock_.WatchForInput(listen_);
    return true;
}

OperatorServer::~OperatorServer() {
    if (client_ >= 0) EndSession("the door has ended");
    if (listen_ < 0) return;
    clock_.StopWatching(listen_);
    close(listen_);
    // Only the socket file this door made is removed (someone may have replaced it).
    struct stat now {};
    if (lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) unlink(path_.c_str());
}

void OperatorServer::Service() {
    if (listen_ < 0) return;
    const uint64_t epoch = InputEpoch();
    if (epoch == seenEpoch_) return;
    seenEpoch_ = epoch;
    Accept();
    if (client_ >= 0) {
        FlushWaiting();
        ReadClient();
    }
}

void OperatorServer::Accept() {
    while (true) {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (client_ >= 0) {
            SendAll(fd, wire::Encode(wire::Type::Refused, kBusy), MSG_DONTWAIT);
            close(fd);
            continue;
        }
        Adopt(fd);
    }
}

void OperatorServer::Adopt(int fd) {
    client_ = fd;
    input_ = wire::ClientInput{};
    outgoing_.clear();
    sent_.reset();
    pen_ = {};
    clock_.WatchForInput(client_);
    Send(wire::EncodeHello());
    // The full frame of what the door shows now.
    Present(pc::VideoScreen());
}

void OperatorServer::ReadClient() {
    uint8_t buffer[4096];
    while (client_ >= 0) {
        ssize_t n = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            input_.Feed(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        EndSession("");   // the client detached or is gone
        return;
    }
}

void OperatorServer::EndSession(const std::string& reason) {
    if (client_ < 0) return;
    // A short farewell that does not fit is not worth waiting for.
    if (!reason.empty()) SendAll(client_, outgoing_ + wire::Encode(wire::Type::Goodbye, reason), MSG_DONTWAIT);
    clock_.StopWatching(client_);
    close(client_);
    client_ = -1;
    outgoing_.clear();
    sent_.reset();
    pen_ = {};
}

void OperatorServer::Send(const std::string& bytes) {
    outgoing_ += bytes;
    if (!Flush()) return;
    if (outgoing_.size() > kMaxBacklog) EndSession("the attached terminal does not keep up");
}

// False when the session ended.
bool OperatorServer::Flush() {
    size_t done = 0;
    while (done < outgoing_.size()) {
        ssize_t n = send(client_, outgoing_.data() + done, outgoing_.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            outgoing_.clear();
            EndSession("");
            return false;
        }
    }
    outgoing_.erase(0, done);
    return true;
}

void OperatorServer::FlushWaiting() {
    if (!outgoing_.empty()) Flush();
}

void OperatorServer::Present(const pc::ScreenState& screen) {
    if (client_ < 0) return;
    const std::string update = wire::EncodeScreen(sent_ ? &*sent_ : nullptr, screen, pen_);
    sent_ = screen;
    if (!update.empty()) Send(update);
}

bool OperatorServer::PollKey(uint16_t& keyWord) {
    Service();
    if (client_ < 0) return false;
    bool started = false;
    while (true) {
        switch (input_.Next(keyWord, started)) {
        case wire::ClientInput::Event::None:
            return false;
        case wire::ClientInput::Event::Key:
            return true;
        case wire::ClientInput::Event::ShellEnded:
            continue;   // a shell's end that no shell waits for
        case wire::ClientInput::Event::Malformed:
            EndSession("the door could not read " + input_.reason());
            return false;
        }
    }
}

OperatorServer::ShellOutcome OperatorServer::RunShell(const std::string& directory) {
    if (client_ < 0) return ShellOutcome::Ran;
    Send(wire::Encode(wire::Type::RunShell, directory));
    while (client_ >= 0) {
        uint16_t key = 0;
        bool started = false;
        const wire::ClientInput::Event event = input_.Next(key, started);
        if (event == wire::ClientInput::Event::ShellEnded) {
            return started ? ShellOutcome::Ran : ShellOutcome::NotStarted;
        }
        if (event == wire::ClientInput::Event::Malformed) {
            EndSession("the door could not read " + input_.reason());
            break;
        }
        if (event == wire::ClientInput::Event::Key) continue;   // the shell has the keyboard
        // Sleep until the client says something, a second operator knocks, or a signal the
        // door must act on comes (it ends the wait; the door then ends as the signal says).
        pollfd fds[2] = {{client_, POLLIN, 0}, {listen_, POLLIN, 0}};
        const short wantOut = outgoing_.empty() ? 0 : POLLOUT;
        fds[0].events = short(POLLIN | wantOut);
        if (PollUnlessSignalled(fds, 2, nullptr) < 0 && DoorSignalPending()) break;
        if (fds[1].revents & POLLIN) Accept();
        if (fds[0].revents & POLLOUT) FlushWaiting();
        if (client_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadClient();
    }
    return ShellOutcome::Ran;
}

}  // namespace host
