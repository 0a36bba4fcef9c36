// The operator socket. Everything is non-blocking and looked at only when the input epoch has
// moved (the idle wait saw a descriptor become readable, or the door slept), so a door without
// an attached operator makes no system call for it between waits.
#include "host/operator/operator_server.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/system/signals.h"
#include "host/system/unix_socket.h"
#include "pc/bios/bios.h"

namespace host {
namespace {

// A client this far behind with its screen is not reading: the session ends.
constexpr size_t kMaxBacklog = 1 << 20;
constexpr const char* kBusy = "another operator is attached to this door";
constexpr const char* kNoHello = "the door had no greeting in time";

}  // namespace

bool OperatorServer::Listen(const std::string& path, std::string& error) {
    OwnedFd fd = MakeSocketFile(path, place_, error);
    if (!fd) return false;
    listen_ = std::move(fd);
    WatchListener(true);
    return true;
}

OperatorServer::~OperatorServer() {
    if (client_) EndSession("the door has ended");
    while (!waiting_.empty()) CloseWaiting(waiting_.size() - 1, "the door has ended");
    if (!listen_) return;
    WatchListener(false);
    listen_.Reset();
    RemoveSocketFile(place_);   // only the file this door made (someone may have replaced it)
}

// The listening socket joins the waits while there is a place for one more connection; when
// every place is taken the rest wait in its queue (and the waits do not wake for them).
void OperatorServer::WatchListener(bool watch) {
    if (watch == listenWatched_ || !listen_) return;
    listenWatched_ = watch;
    if (watch) {
        clock_.WatchForInput(listen_.Get());
        clock_.WatchDuringSleep(listen_.Get());
    } else {
        clock_.StopWatching(listen_.Get());
        clock_.StopWatchingDuringSleep(listen_.Get());
    }
}

void OperatorServer::Serve() {
    if (!listen_) return;
    const uint64_t epoch = InputEpoch();
    const bool moved = epoch != seenEpoch_;
    seenEpoch_ = epoch;
    // The attached client first: one that has detached frees the place for an attach that
    // came right after it. The waiting connections' limits count at every look.
    if (moved && client_ && Flush()) ReadClient();
    if (!waiting_.empty()) ServeWaiting(moved);
    if (moved || listenWatched_ != (waiting_.size() < kMaxWaiting)) Accept();
}

void OperatorServer::Accept() {
    while (waiting_.size() < kMaxWaiting) {
        OwnedFd fd(accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR) continue;
            break;
        }
        // The door speaks first, so that a client knows a door listens before it says a word.
        if (!SendAll(fd.Get(), wire::EncodeGreeting() + wire::EncodeHello(), MSG_DONTWAIT)) continue;
        clock_.WatchForInput(fd.Get());
        clock_.WatchDuringSleep(fd.Get());
        waiting_.push_back({std::move(fd), steadyMicros_() + kHelloMicros, {}});
    }
    WatchListener(waiting_.size() < kMaxWaiting);
}

void OperatorServer::CloseWaiting(size_t index, const std::string& farewell) {
    Waiting& waiting = waiting_[index];
    if (!farewell.empty()) SendAll(waiting.fd.Get(), wire::Encode(wire::Type::Goodbye, farewell), MSG_DONTWAIT);
    clock_.StopWatching(waiting.fd.Get());
    clock_.StopWatchingDuringSleep(waiting.fd.Get());
    waiting_.erase(waiting_.begin() + std::ptrdiff_t(index));
}

// Reads the waiting connections only when input has come (read); their limits count at every
// look. A status question is answered and closed; a Hello takes the operator's place, or is
// refused while someone has it.
void OperatorServer::ServeWaiting(bool read) {
    for (size_t i = waiting_.size(); i-- > 0;) {
        Waiting& waiting = waiting_[i];
        bool gone = false;
        while (read) {
            uint8_t buffer[512];
            const ssize_t n = recv(waiting.fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                waiting.input.Feed(buffer, size_t(n));
                if (waiting.input.StatusAsked() || waiting.input.Greeted()) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            gone = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
        if (waiting.input.StatusAsked()) {
            SendAll(waiting.fd.Get(), StatusMessage(), MSG_DONTWAIT);
            CloseWaiting(i, "");
        } else if (waiting.input.Greeted()) {
            if (client_) {
                SendAll(waiting.fd.Get(), wire::Encode(wire::Type::Refused, kBusy), MSG_DONTWAIT);
                CloseWaiting(i, "");
            } else {
                Adopt(waiting);
                CloseWaiting(i, "");
            }
        } else if (!waiting.input.reason().empty()) {
            CloseWaiting(i, "the door could not read " + waiting.input.reason());
        } else if (gone) {
            CloseWaiting(i, "");
        } else if (steadyMicros_() >= waiting.deadline) {
            CloseWaiting(i, kNoHello);
        }
    }
}

// The waiting connection that said Hello becomes the attached client, with what it said since.
void OperatorServer::Adopt(Waiting& waiting) {
    clock_.StopWatchingDuringSleep(waiting.fd.Get());
    client_ = std::move(waiting.fd);
    input_ = std::move(waiting.input);
    outgoing_.clear();
    headSent_ = 0;
    backlog_ = 0;
    sent_.reset();
    pen_ = {};
    // Screens fill at most half of the socket's send buffer, so that a goodbye always fits
    // behind them, even to a client that has stopped reading.
    int sendBuffer = 0;
    socklen_t size = sizeof sendBuffer;
    if (getsockopt(client_.Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size) != 0 || sendBuffer <= 0) {
        sendBuffer = 64 * 1024;
    }
    screenRoom_ = size_t(sendBuffer) / 2;
    clock_.WatchForInput(client_.Get());
    // The full frame of what the door shows now.
    Present(pc::VideoScreen());
}

std::string OperatorServer::StatusMessage() const {
    wire::DoorStatus status = statusSource_ ? statusSource_() : wire::DoorStatus{};
    status.operatorAttached = client_.Valid();
    return wire::EncodeStatus(status);
}

void OperatorServer::ReadClient() {
    uint8_t buffer[4096];
    while (client_) {
        ssize_t n = recv(client_.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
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
    if (!client_) return;
    // The rest of a message already begun, then the farewell: they fit in the room kept free
    // (a farewell that does not fit all the same is not worth waiting for).
    if (!reason.empty()) {
        std::string farewell = headSent_ > 0 ? outgoing_.front().substr(headSent_) : std::string();
        SendAll(client_.Get(), farewell + wire::Encode(wire::Type::Goodbye, reason), MSG_DONTWAIT);
    }
    clock_.StopWatching(client_.Get());
    client_.Reset();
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
    if (ioctl(client_.Get(), SIOCOUTQ, &queued) != 0) return true;
    return queued <= 0 || size_t(queued) + bytes <= screenRoom_;
}

// False when the session ended.
bool OperatorServer::Flush() {
    while (!outgoing_.empty()) {
        const std::string& head = outgoing_.front();
        if (headSent_ == 0 && !RoomFor(head.size())) break;
        const ssize_t n = send(client_.Get(), head.data() + headSent_, head.size() - headSent_, MSG_NOSIGNAL | MSG_DONTWAIT);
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
    if (!client_) return;
    const std::string update = wire::EncodeScreen(sent_ ? &*sent_ : nullptr, screen, pen_);
    sent_ = screen;
    if (!update.empty()) Send(update);
}

bool OperatorServer::PollKey(uint16_t& keyWord) {
    Serve();
    if (!client_) return false;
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
    if (!client_) return ShellOutcome::Ran;
    Send(wire::Encode(wire::Type::RunShell, directory));
    while (client_) {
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
        // Sleep until the client says something, another connection comes or speaks, or a
        // signal the door must act on comes (it ends the wait; the door then ends as the
        // signal says). Screens wait while the client has not read what fills its share of
        // the socket; that share is looked at again every tenth of a second, and the waiting
        // connections' limits at least every second.
        const bool queued = !outgoing_.empty();
        const bool room = queued && (headSent_ > 0 || RoomFor(outgoing_.front().size()));
        std::vector<pollfd> fds = {{client_.Get(), short(POLLIN | (room ? POLLOUT : 0)), 0},
                                   {listenWatched_ ? listen_.Get() : -1, POLLIN, 0}};
        for (const Waiting& waiting : waiting_) fds.push_back({waiting.fd.Get(), POLLIN, 0});
        const timespec lookAgain{0, 100'000'000}, waitingLimit{1, 0};
        const timespec* timeout = queued && !room ? &lookAgain : !waiting_.empty() ? &waitingLimit : nullptr;
        if (PollUnlessSignalled(fds.data(), fds.size(), timeout) < 0 && DoorSignalPending()) break;
        if ((fds[0].revents & POLLOUT) && !Flush()) break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadClient();
        const bool spoken = std::any_of(fds.begin() + 2, fds.end(), [](const pollfd& fd) { return fd.revents != 0; });
        if (!waiting_.empty()) ServeWaiting(spoken);
        if (fds[1].revents & POLLIN) Accept();
    }
    return ShellOutcome::Ran;
}

}  // namespace host
