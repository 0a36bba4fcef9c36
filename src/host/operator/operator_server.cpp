// The operator socket. Everything is non-blocking and looked at only when the input epoch has
// moved (the idle wait saw a descriptor become readable, or the door slept), so a door without
// an attached operator makes no system call for it between waits.
#include "host/operator/operator_server.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/system/signals.h"
#include "host/system/unix_socket.h"
#include "pc/bios.h"

namespace host {
namespace {

// A client this far behind with its screen is not reading: the session ends.
constexpr size_t kMaxBacklog = 1 << 20;
constexpr const char* kBusy = "another operator is attached to this door";
constexpr const char* kNoHello = "the door had no greeting in time";

}  // namespace

bool OperatorServer::Listen(const std::string& path, std::string& error) {
    const int fd = MakeSocketFile(path, made_, error);
    if (fd < 0) return false;
    path_ = path;
    listen_ = fd;
    clock_.WatchForInput(listen_);
    return true;
}

OperatorServer::~OperatorServer() {
    if (client_ >= 0) EndSession("the door has ended");
    while (!knocks_.empty()) CloseKnock(knocks_.size() - 1);
    if (listen_ < 0) return;
    clock_.StopWatching(listen_);
    close(listen_);
    RemoveSocketFile(path_, made_);   // only the file this door made (someone may have replaced it)
}

void OperatorServer::Service() {
    if (listen_ < 0) return;
    // A connection that has not said Hello is timed whether or not anything arrives.
    if (client_ >= 0 && !input_.Greeted() && !input_.StatusAsked() && steadyMicros_() >= helloDeadline_) {
        EndSession(kNoHello);
    }
    const uint64_t epoch = InputEpoch();
    const bool moved = epoch != seenEpoch_;
    seenEpoch_ = epoch;
    if (!knocks_.empty()) ServeKnocks(moved);
    if (!moved) return;
    // The attached client first: one that has detached frees the slot for a knock that came
    // right after it.
    if (client_ >= 0 && Flush()) ReadClient();
    Accept();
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
            Knock(fd);
            continue;
        }
        Adopt(fd);
    }
}

void OperatorServer::Adopt(int fd) {
    client_ = fd;
    input_ = wire::ClientInput{};
    outgoing_.clear();
    headSent_ = 0;
    backlog_ = 0;
    sent_.reset();
    pen_ = {};
    helloDeadline_ = steadyMicros_() + kHelloMicros;
    // Screens fill at most half of the socket's send buffer, so that a goodbye always fits
    // behind them, even to a client that has stopped reading.
    int sendBuffer = 0;
    socklen_t size = sizeof sendBuffer;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size) != 0 || sendBuffer <= 0) sendBuffer = 64 * 1024;
    screenRoom_ = size_t(sendBuffer) / 2;
    clock_.WatchForInput(client_);
    Send(wire::EncodeHello());
}

// A refused connection stays a little while: it may be `velora who` asking for the status.
void OperatorServer::Knock(int fd) {
    if (knocks_.size() >= kMaxKnocks) {
        close(fd);
        return;
    }
    knocks_.push_back({fd, steadyMicros_() + kHelloMicros, {}});
    clock_.WatchForInput(fd);
}

void OperatorServer::CloseKnock(size_t index) {
    clock_.StopWatching(knocks_[index].fd);
    close(knocks_[index].fd);
    knocks_.erase(knocks_.begin() + std::ptrdiff_t(index));
}

// Reads the knocks only when input has come (read); their time limits count at every look.
void OperatorServer::ServeKnocks(bool read) {
    for (size_t i = knocks_.size(); i-- > 0;) {
        WaitingKnock& knock = knocks_[i];
        uint8_t buffer[256];
        const ssize_t n = read ? recv(knock.fd, buffer, sizeof buffer, MSG_DONTWAIT) : -1;
        const bool quiet = !read || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
        if (n > 0) knock.reader.Feed(buffer, size_t(n));
        wire::Message message;
        const wire::Reader::Result result = knock.reader.Next(message);
        if (result == wire::Reader::Result::Message && message.type == wire::Type::StatusQuery &&
            wire::StatusQueryWellFormed(message.payload)) {
            SendAll(knock.fd, StatusMessage(), MSG_DONTWAIT);
            CloseKnock(i);
        } else if (result != wire::Reader::Result::None || (n <= 0 && !quiet) || steadyMicros_() >= knock.deadline) {
            CloseKnock(i);   // an attach that read its refusal, anything else, or nothing in time
        }
    }
}

std::string OperatorServer::StatusMessage() const {
    wire::DoorStatus status = statusSource_ ? statusSource_() : wire::DoorStatus{};
    status.operatorAttached = client_ >= 0 && input_.Greeted();
    return wire::EncodeStatus(status);
}

void OperatorServer::ReadClient() {
    uint8_t buffer[4096];
    while (client_ >= 0) {
        ssize_t n = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            const bool wasGreeted = input_.Greeted();
            input_.Feed(buffer, size_t(n));
            if (input_.StatusAsked()) {
                // `velora who`: the answer, and the slot is free again.
                SendAll(client_, StatusMessage(), MSG_DONTWAIT);
                EndSession("");
                return;
            }
            // The full frame of what the door shows now, once the client has said who it is.
            if (!wasGreeted && input_.Greeted()) Present(pc::VideoScreen());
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
    // The rest of a message already begun, then the farewell: they fit in the room kept free
    // (a farewell that does not fit all the same is not worth waiting for).
    if (!reason.empty()) {
        std::string farewell = headSent_ > 0 ? outgoing_.front().substr(headSent_) : std::string();
        SendAll(client_, farewell + wire::Encode(wire::Type::Goodbye, reason), MSG_DONTWAIT);
    }
    clock_.StopWatching(client_);
    close(client_);
    client_ = -1;
    outgoing_.clear();
    headSent_ = 0;
    backlog_ = 0;
    sent_.reset();
    pen_ = {};
}

void OperatorServer::Send(std::string message) {
    backlog_ += message.size();
    outgoing_.push_back(std::move(message));
    if (!Flush()) return;
    if (backlog_ > kMaxBacklog) EndSession(kFellBehind);
}

// Whether a new message of this size may go into the socket now.
bool OperatorServer::RoomFor(size_t bytes) const {
    int queued = 0;
    if (ioctl(client_, SIOCOUTQ, &queued) != 0) return true;
    return queued <= 0 || size_t(queued) + bytes <= screenRoom_;
}

// False when the session ended.
bool OperatorServer::Flush() {
    while (!outgoing_.empty()) {
        const std::string& head = outgoing_.front();
        if (headSent_ == 0 && !RoomFor(head.size())) break;
        const ssize_t n = send(client_, head.data() + headSent_, head.size() - headSent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            headSent_ += size_t(n);
            backlog_ -= size_t(n);
            if (headSent_ == head.size()) {
                outgoing_.pop_front();
                headSent_ = 0;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            outgoing_.clear();
            headSent_ = 0;
            EndSession("");
            return false;
        }
    }
    return true;
}

void OperatorServer::Present(const pc::ScreenState& screen) {
    if (client_ < 0 || !input_.Greeted()) return;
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
        // Screens wait while the client has not read what fills its share of the socket;
        // that share is looked at again every tenth of a second.
        const bool waiting = !outgoing_.empty();
        const bool room = waiting && (headSent_ > 0 || RoomFor(outgoing_.front().size()));
        pollfd fds[2] = {{client_, short(POLLIN | (room ? POLLOUT : 0)), 0}, {listen_, POLLIN, 0}};
        const timespec lookAgain{0, 100'000'000};
        if (PollUnlessSignalled(fds, 2, waiting && !room ? &lookAgain : nullptr) < 0 && DoorSignalPending()) break;
        if ((fds[0].revents & POLLOUT) && !Flush()) break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadClient();
        if (fds[1].revents & POLLIN) Accept();
    }
    return ShellOutcome::Ran;
}

}  // namespace host
