// The door's side of an attached operator (--operator PATH): a Unix-domain socket at PATH that
// one `velora attach` at a time connects to. The attached client is shown the screen (a full
// frame on attach, then only what changed) and its keys come back as BIOS key words. Nobody
// attached costs nothing: the listening socket only joins the idle wait's descriptors.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "host/operator/operator_wire.h"
#include "host/system/real_clock.h"
#include "pc/backends.h"

namespace host {

class OperatorServer {
public:
    explicit OperatorServer(RealClock& clock) : clock_(clock) {}
    // Tells an attached client that the door has ended, closes and removes the socket file.
    ~OperatorServer();
    OperatorServer(const OperatorServer&) = delete;
    OperatorServer& operator=(const OperatorServer&) = delete;

    // Creates the socket at path with mode 0660 whatever the umask. A stale socket file (no
    // door listening) is replaced; anything else at the path is refused, never deleted.
    bool Listen(const std::string& path, std::string& error);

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
    void EndSession(const std::string& reason);
    void Send(const std::string& bytes);
    bool Flush();
    void FlushWaiting();

    RealClock& clock_;
    std::string path_;
    int listen_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;          // the socket file we made, so that only it is removed
    int client_ = -1;
    wire::ClientInput input_;
    std::optional<pc::ScreenState> sent_;   // what the client was last sent
    wire::UpdatePen pen_;                    // and the pen its updates left
    std::string outgoing_;
    uint64_t seenEpoch_ = 0;
};

}  // namespace host
