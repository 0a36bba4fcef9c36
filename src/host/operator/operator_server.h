// The door's side of an attached operator (--operator PATH): a Unix-domain socket at PATH that
// one `velora attach` at a time attaches to. The attached client is shown the screen (a full
// frame on attach, then only what changed) and its keys come back as BIOS key words. Every
// connection is greeted at once and waits, in a place of its own, for its first message: an
// attach's Hello takes the operator's place (or is refused while someone has it), a status
// question of `velora who` is answered and closed, so asking never keeps an operator out.
// Nobody attached costs nothing: the listening socket only joins the waits' descriptors (the
// sleeps' too, so that a question is answered during a pause, the last one included).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/operator/operator_status.h"
#include "host/operator/operator_wire.h"
#include "host/operator/socket_file.h"
#include "host/system/owned_fd.h"
#include "host/system/real_clock.h"
#include "host/system/steady_clock.h"
#include "pc/backends.h"

namespace host {

class OperatorServer {
public:
    // A connection must say Hello (or ask) within this time in all, else it is closed.
    static constexpr int64_t kHelloMicros = 5'000'000;
    // Connections greeted and waiting for their first message; more wait in the socket's queue.
    static constexpr size_t kMaxWaiting = 6;
    // The goodbye to an operator whose terminal stopped reading the screen.
    static constexpr const char* kFellBehind = "this terminal fell behind; the door goes on";

    // steadyMicros is the time the hello limit is counted in (a test gives its own).
    explicit OperatorServer(RealClock& clock, std::function<int64_t()> steadyMicros = SteadyMicros)
        : clock_(clock), steadyMicros_(std::move(steadyMicros)) {}
    // Tells an attached client that the door has ended, closes and removes the socket file.
    ~OperatorServer();
    OperatorServer(const OperatorServer&) = delete;
    OperatorServer& operator=(const OperatorServer&) = delete;

    // Creates the socket at path with mode 0660 whatever the umask (see MakeSocketFile).
    bool Listen(const std::string& path, std::string& error);

    // What `velora who` is told of the call (the attached flag is the server's own).
    void SetStatusSource(std::function<wire::DoorStatus()> source) { statusSource_ = std::move(source); }

    bool Attached() const { return client_.Valid(); }
    // Looks at the socket when the door may have input (see the .cpp); run at every service
    // point, so that the socket is served in every state of the door.
    void Serve();
    void Present(const pc::ScreenState& screen);
    bool PollKey(uint16_t& keyWord);

    enum class ShellOutcome { Ran, NotStarted };
    // Asks the attached client to run the operator's shell in the directory and waits,
    // sleeping, for its end. A client that goes away meanwhile counts as a shell that ended.
    ShellOutcome RunShell(const std::string& directory);

private:
    // A connection greeted and not yet heard from.
    struct Waiting {
        OwnedFd fd;
        int64_t deadline = 0;
        wire::ClientInput input;
    };
    void Accept();
    void ReadClient();
    void Adopt(Waiting& waiting);
    void ServeWaiting(bool read);
    void CloseWaiting(size_t index, const std::string& farewell);
    void WatchListener(bool watch);
    std::string StatusMessage() const;
    void EndSession(const std::string& reason);
    void Send(std::string message);
    bool Flush();
    bool RoomFor(size_t bytes) const;

    RealClock& clock_;
    std::function<int64_t()> steadyMicros_;
    OwnedFd listen_;
    SocketPlace place_;        // the socket file we made, so that only it is removed
    bool listenWatched_ = false;
    OwnedFd client_;
    wire::ClientInput input_;
    std::optional<pc::ScreenState> sent_;   // what the client was last sent
    wire::UpdatePen pen_;                    // and the pen its updates left
    // Whole messages waiting for the socket; the first may be partly sent already.
    std::deque<std::string> outgoing_;
    size_t headSent_ = 0;
    size_t backlog_ = 0;       // bytes waiting in outgoing_
    size_t screenRoom_ = 0;    // how much of the socket's send buffer screens may fill
    uint64_t seenEpoch_ = 0;
    std::vector<Waiting> waiting_;
    std::function<wire::DoorStatus()> statusSource_;
};

}  // namespace host
