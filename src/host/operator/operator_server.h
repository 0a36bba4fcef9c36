// The door's side of an attached operator (--operator PATH): a Unix-domain socket at PATH that
// one `velora attach` at a time connects to. The attached client is shown the screen (a full
// frame on attach, then only what changed) and its keys come back as BIOS key words. Nobody
// attached costs nothing: the listening socket only joins the idle wait's descriptors.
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
#include "host/system/real_clock.h"
#include "host/system/steady_clock.h"
#include "pc/backends.h"

namespace host {

class OperatorServer {
public:
    // A connection must say Hello within this time in all, else it is closed and the slot free.
    static constexpr int64_t kHelloMicros = 5'000'000;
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
    // Connections kept, while an operator is attached, for a status question after the refusal.
    static constexpr size_t kMaxKnocks = 4;

    bool Attached() const { return client_ >= 0; }
    void Present(const pc::ScreenState& screen);
    bool PollKey(uint16_t& keyWord);

    enum class ShellOutcome { Ran, NotStarted };
    // Asks the attached client to run the operator's shell in the directory and waits,
    // sleeping, for its end. A client that goes away meanwhile counts as a shell that ended.
    ShellOutcome RunShell(const std::string& directory);

private:
    void Service();
    void Accept();
    void ReadClient();
    void Adopt(int fd);
    void Knock(int fd);
    void ServeKnocks(bool read);
    void CloseKnock(size_t index);
    std::string StatusMessage() const;
    void EndSession(const std::string& reason);
    void Send(std::string message);
    bool Flush();
    bool RoomFor(size_t bytes) const;

    RealClock& clock_;
    std::function<int64_t()> steadyMicros_;
    std::string path_;
    int listen_ = -1;
    SocketFileIdentity made_;  // the socket file we made, so that only it is removed
    int client_ = -1;
    int64_t helloDeadline_ = 0;
    wire::ClientInput input_;
    std::optional<pc::ScreenState> sent_;   // what the client was last sent
    wire::UpdatePen pen_;                    // and the pen its updates left
    // Whole messages waiting for the socket; the first may be partly sent already.
    std::deque<std::string> outgoing_;
    size_t headSent_ = 0;
    size_t backlog_ = 0;       // bytes waiting in outgoing_
    size_t screenRoom_ = 0;    // how much of the socket's send buffer screens may fill
    uint64_t seenEpoch_ = 0;
    // Connections refused because an operator is attached, which may still ask for the status
    // within the hello limit.
    struct WaitingKnock {
        int fd = -1;
        int64_t deadline = 0;
        wire::Reader reader;
    };
    std::vector<WaitingKnock> knocks_;
    std::function<wire::DoorStatus()> statusSource_;
};

}  // namespace host
