// The attach client: one loop that sleeps in ppoll on the terminal and the socket (and wakes
// for a key sequence's deadline, a resize or a signal), draws what the door sends and sends
// what the operator types. Ctrl-] detaches.
#include "host/operator/attach_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/operator/operator_wire.h"
#include "host/system/real_clock.h"
#include "host/system/real_file_system.h"
#include "host/system/signals.h"
#include "host/system/sysop_report.h"
#include "host/terminal/terminal.h"
#include "host/operator/unix_socket.h"

namespace host {
namespace {

constexpr int kUsageExit = 2;
constexpr int kGreetingMillis = 10'000;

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

// Reads the door's first message: its Hello, or a refusal with the reason.
bool Greeted(int fd, wire::Reader& reader, std::string& error) {
    while (true) {
        wire::Message message;
        const wire::Reader::Result result = reader.Next(message);
        if (result == wire::Reader::Result::Malformed) break;
        if (result == wire::Reader::Result::Message) {
            if (message.type == wire::Type::Refused) {
                error = "attach refused: " + message.payload;
                return false;
            }
            if (message.type == wire::Type::Hello && message.payload.size() == 1 &&
                uint8_t(message.payload[0]) == wire::kVersion) {
                return true;
            }
            error = "the door speaks another version of the operator socket";
            return false;
        }
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, kGreetingMillis) <= 0) break;
        uint8_t buffer[512];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reader.Feed(buffer, size_t(n));
    }
    error = "the door did not answer";
    return false;
}

std::string CurrentDirectory() { return RealFileSystem().WorkingDirectory(); }

class Session {
public:
    Session(int socketFd, ConsoleTerminal& terminal, wire::Reader& reader)
        : socket_(socketFd), terminal_(terminal), reader_(reader) {}

    // Runs until the operator detaches or the door goes; the line to say afterwards.
    std::string Run() {
        std::string farewell;
        if (!Drain(farewell)) return farewell;   // what came with the door's greeting
        while (true) {
            const int64_t wake = terminal_.MicrosUntilKeyDeadline();
            timespec timeout{time_t(wake / 1'000'000), long(wake % 1'000'000 * 1000)};
            pollfd fds[2] = {{terminal_.Descriptor(), POLLIN, 0}, {socket_, POLLIN, 0}};
            if (PollUnlessSignalled(fds, 2, wake >= 0 ? &timeout : nullptr) < 0 && DoorSignalPending()) {
                return "attach ended by a signal; the door goes on";
            }

            std::vector<uint16_t> keys;
            uint16_t key = 0;
            while (terminal_.PollKey(key)) {
                if (key == wire::kDetachKey) {
                    SendKeys(keys);
                    return "detached; the door goes on";
                }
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

    // False when the session is over, with the line to say.
    bool ReadDoor(std::string& farewell) {
        uint8_t buffer[8192];
        ssize_t n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            farewell = "the door has ended";
            return false;
        }
        reader_.Feed(buffer, size_t(n));
        return Drain(farewell);
    }

    bool Drain(std::string& farewell) {
        wire::Message message;
        while (true) {
            const wire::Reader::Result result = reader_.Next(message);
            if (result == wire::Reader::Result::None) break;
            if (result == wire::Reader::Result::Malformed || !Handle(message, farewell)) {
                if (farewell.empty()) farewell = "the door sent what this velora cannot read";
                return false;
            }
        }
        terminal_.Present(screen_);
        screen_.redrawRows = 0;
        return true;
    }

    bool Handle(const wire::Message& message, std::string& farewell) {
        switch (message.type) {
        case wire::Type::Screen:
            return wire::ApplyScreen(message.payload, screen_, pen_);
        case wire::Type::RunShell: {
            terminal_.Present(screen_);
            // The door's directory when this user may enter it, else where attach was started.
            const std::string& directory = access(message.payload.c_str(), X_OK) == 0 ? message.payload : here_;
            const bool started = terminal_.RunShell(directory);
            // The shell is over: the door is told, and the screen comes back whole.
            return SendAll(socket_, wire::Encode(wire::Type::ShellEnded, std::string(1, char(started ? 1 : 0))));
        }
        case wire::Type::Goodbye:
            farewell = message.payload;
            return false;
        default:
            return false;
        }
    }

    int socket_;
    ConsoleTerminal& terminal_;
    wire::Reader& reader_;
    pc::ScreenState screen_;
    wire::UpdatePen pen_;   // as the door's updates left it
    std::string here_ = CurrentDirectory();
};

}  // namespace

int RunAttach(const std::string& path) {
    std::string error;
    int socketFd = Connect(path, error);
    if (socketFd < 0) return Fail(error);
    wire::Reader reader;
    if (!Greeted(socketFd, reader, error) || !SendAll(socketFd, wire::EncodeHello())) {
        close(socketFd);
        return Fail(error.empty() ? "the door has gone" : error);
    }

    if (!isatty(STDIN_FILENO)) {
        close(socketFd);
        return Fail("attach needs a terminal on standard input");
    }
    InstallSignalHandlers();
    InstallFatalSignalHandlers();   // the operator's terminal comes back whatever ends the client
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
        Session session(socketFd, terminal, reader);
        farewell = session.Run();
        terminal.Restore();
    }
    close(socketFd);
    if (!farewell.empty()) WriteErrorLine(farewell);
    return 0;
}

}  // namespace host
