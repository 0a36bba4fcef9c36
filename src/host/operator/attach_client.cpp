// The attach client: one loop that sleeps in ppoll on the terminal and the socket (and wakes
// for a key sequence's deadline, a resize or a signal), draws what the door sends and sends
// what the operator types. Ctrl-] detaches.
#include "host/operator/attach_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/operator/door_input.h"
#include "host/operator/operator_wire.h"
#include "host/system/real_clock.h"
#include "host/system/job_control.h"
#include "host/system/real_file_system.h"
#include "host/system/signals.h"
#include "host/system/steady_clock.h"
#include "host/system/sysop_report.h"
#include "host/terminal/terminal.h"
#include "host/system/unix_socket.h"

namespace host {
namespace {

constexpr int kUsageExit = 2;
// The door's Hello must come within this time in all, however it trickles in.
constexpr int64_t kGreetingMillis = 10'000;
// After a detach, how long the client waits for the door to let go of the slot.
constexpr int64_t kDetachMillis = 3'000;

int Fail(const std::string& reason) {
    WriteErrorLine(reason);
    return kUsageExit;
}

int Connect(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!UnixAddress(path, address)) {
        error = "cannot attach to \"" + path + "\": the path is empty or too long for a socket";
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int why = errno;
        close(fd);
        if (why == ECONNREFUSED) error = "cannot attach to " + path + ": no door is running there";
        else if (why == ENOENT) error = "cannot attach to " + path + ": there is no such socket";
        else error = "cannot attach to " + path + ": " + std::strerror(why);
        return -1;
    }
    return fd;
}

// Whoever listens at the path sees the keys typed here, the shell's end among them: only a
// process of root, of this user or of the owner of the socket's directory (who could replace
// the socket anyway) is taken for the door.
bool TrustedDoor(int fd, const std::string& path, ucred& door, std::string& error) {
    socklen_t size = sizeof door;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &door, &size) != 0) {
        error = "cannot attach to " + path + ": cannot tell who listens there: " + std::strerror(errno);
        return false;
    }
    struct stat directory {};
    const bool ownerKnown = stat(DirectoryOf(path).c_str(), &directory) == 0;
    if (door.uid == 0 || door.uid == getuid() || (ownerKnown && door.uid == directory.st_uid)) return true;
    error = "attach refused: " + path + " is served by uid " + std::to_string(door.uid) +
            ", not by root, by you or by the owner of its directory";
    return false;
}

// Reads the door's first message: its Hello, or a refusal with the reason.
bool Greeted(int fd, wire::DoorInput& input, std::string& error) {
    const int64_t deadline = SteadyMillis() + kGreetingMillis;
    while (true) {
        switch (input.Next()) {
        case wire::DoorInput::Event::Greeted:
            return true;
        case wire::DoorInput::Event::Refused:
            error = "attach refused: " + input.text();
            return false;
        case wire::DoorInput::Event::None:
            break;
        default:
            error = input.text().empty() ? "the door did not answer" : input.text();
            return false;
        }
        uint8_t buffer[512];
        const size_t n = ReceiveBefore(fd, buffer, sizeof buffer, deadline);
        if (n == 0) break;
        input.Feed(buffer, n);
    }
    error = "the door did not answer";
    return false;
}

std::string CurrentDirectory() { return RealFileSystem().WorkingDirectory(); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

class Session {
public:
    Session(int socketFd, const ucred& door, ConsoleTerminal& terminal, wire::DoorInput& input)
        : socket_(socketFd), door_(door), terminal_(terminal), input_(input) {}

    // Runs until the operator detaches or the door goes; the line to say afterwards.
    std::string Run() {
        std::string farewell;
        if (!Drain(farewell)) return farewell;   // what came with the door's greeting
        while (true) {
            const int64_t wake = terminal_.MicrosUntilKeyDeadline();
            timespec timeout{time_t(wake / 1'000'000), long(wake % 1'000'000 * 1000)};
            // A stopped terminal (or one continued in the background) is not watched.
            const int terminalFd = terminal_.Suspended() ? -1 : terminal_.Descriptor();
            pollfd fds[2] = {{terminalFd, POLLIN, 0}, {socket_, POLLIN, 0}};
            if (PollUnlessSignalled(fds, 2, wake >= 0 ? &timeout : nullptr) < 0 && DoorSignalPending()) {
                return "attach ended by a signal; the door goes on";
            }
            ServeJobControl();   // ^Z: the terminal back, stop; on fg raw again and repainted

            std::vector<uint16_t> keys;
            uint16_t key = 0;
            while (terminal_.PollKey(key)) {
                if (key == wire::kDetachKey) {
                    SendKeys(keys);
                    Detach();
                    return "detached; the door goes on";
                }
                if (key == wire::kShellKey) input_.ShellKeySent();
                keys.push_back(key);
            }
            if (terminal_.Gone()) return "";
            if (!SendKeys(keys)) return "the door has ended";
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                std::string farewell;
                if (!ReadDoor(farewell)) return farewell;
            }
        }
    }

private:
    bool SendKeys(const std::vector<uint16_t>& keys) {
        return keys.empty() || SendAll(socket_, wire::EncodeKeys(keys));
    }

    // Says no more and waits (a while at most) for the door to close its end: by then the
    // door has freed its one operator slot, so an attach right after this one is taken.
    void Detach() {
        shutdown(socket_, SHUT_WR);
        const int64_t deadline = SteadyMillis() + kDetachMillis;
        uint8_t buffer[8192];
        while (true) {
            const int64_t left = deadline - SteadyMillis();
            pollfd readable{socket_, POLLIN, 0};
            if (left <= 0 || poll(&readable, 1, int(left)) == 0) return;
            const ssize_t n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
        }
    }

    // False when the session is over, with the line to say.
    bool ReadDoor(std::string& farewell) {
        uint8_t buffer[8192];
        ssize_t n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            farewell = "the door has ended";
            return false;
        }
        input_.Feed(buffer, size_t(n));
        return Drain(farewell);
    }

    bool Drain(std::string& farewell) {
        while (true) {
            switch (input_.Next()) {
            case wire::DoorInput::Event::None:
                terminal_.Present(input_.screen());
                input_.screen().redrawRows = 0;
                return true;
            case wire::DoorInput::Event::Screen:
                continue;
            case wire::DoorInput::Event::RunShell:
                if (!RunShell()) {
                    farewell = "the door has ended";
                    return false;
                }
                continue;
            default:   // a goodbye, or what cannot be read
                farewell = input_.text();
                return false;
            }
        }
    }

    // The door's directory when it is the one the door runs in and this user may enter it,
    // else where attach was started: whatever the door names is not taken on its word.
    std::string ShellDirectory() const {
        const std::string& named = input_.directory();
        struct stat place {}, doorPlace {};
        if (stat(named.c_str(), &place) != 0 || !S_ISDIR(place.st_mode) || access(named.c_str(), X_OK) != 0) return here_;
        const std::string doorCwd = "/proc/" + std::to_string(door_.pid) + "/cwd";
        if (stat(doorCwd.c_str(), &doorPlace) == 0) return SameFile(place, doorPlace) ? named : here_;
        // Another user's door, whose directory cannot be looked at: one of its own or root's
        // that nobody else may write.
        const bool ownedByDoor = place.st_uid == door_.uid || place.st_uid == 0;
        return ownedByDoor && (place.st_mode & (S_IWGRP | S_IWOTH)) == 0 ? named : here_;
    }

    // Runs the shell the door asked for; false when the door could not be told of its end.
    bool RunShell() {
        terminal_.Present(input_.screen());
        const bool started = terminal_.RunShell(ShellDirectory());
        // The shell is over: the door is told, and the screen comes back whole.
        return SendAll(socket_, wire::Encode(wire::Type::ShellEnded, std::string(1, char(started ? 1 : 0))));
    }

    int socket_;
    ucred door_;
    ConsoleTerminal& terminal_;
    wire::DoorInput& input_;
    std::string here_ = CurrentDirectory();
};

}  // namespace

int RunAttach(const std::string& path) {
    std::string error;
    int socketFd = Connect(path, error);
    if (socketFd < 0) return Fail(error);
    ucred door{};
    wire::DoorInput input;
    if (!TrustedDoor(socketFd, path, door, error) || !Greeted(socketFd, input, error) ||
        !SendAll(socketFd, wire::EncodeHello())) {
        close(socketFd);
        return Fail(error.empty() ? "the door has gone" : error);
    }

    if (!isatty(STDIN_FILENO)) {
        close(socketFd);
        return Fail("attach needs a terminal on standard input");
    }
    InstallSignalHandlers();
    InstallFatalSignalHandlers();   // the operator's terminal comes back whatever ends the client
    InstallJobControlHandlers();    // ^Z and fg as for any full-screen program
    RealClock clock;   // the terminal's owner; the client sleeps in its own ppoll
    int ttyFd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (ttyFd < 0) {
        close(socketFd);
        return Fail(std::string("cannot use the terminal: ") + std::strerror(errno));
    }
    std::string farewell;
    {
        ConsoleTerminal terminal(ttyFd, clock);
        if (!terminal.EnterRawMode(error)) {
            close(socketFd);
            return Fail(error);
        }
        Session session(socketFd, door, terminal, input);
        farewell = session.Run();
        terminal.Restore();
    }
    close(socketFd);
    if (!farewell.empty()) WriteErrorLine(farewell);
    return 0;
}

}  // namespace host
