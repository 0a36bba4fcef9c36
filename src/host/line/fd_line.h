// A caller's line on descriptors: a socket or pipe the BBS passed, standard input and output,
// the accepted telnet caller, and (as the base of TtyLine) a serial device. Reads never wait;
// writes are buffered here and sent as the connection takes them (or, gathering, at Flush); end of file, hang-up and
// errors are a lost carrier. The input is watched by the idle wait from the first read on:
// input nobody reads (no port opened on the line) must not keep waking an idle door.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <sys/types.h>

#include "host/system/real_clock.h"
#include "pc/backends.h"

namespace host {

// Who is told which descriptor brings the caller's input: the real clock's idle wait, and its
// sleeps, which end when the caller hangs up.
struct InputWatch {
    std::function<void(int)> watch;          // the input: for readability and hang-up
    std::function<void(int)> stopWatching;
    std::function<void(int)> watchHangUp = nullptr;   // another descriptor (the output): hang-up only
    std::function<void(int)> stopWatchingHangUp = nullptr;
};

InputWatch WatchWith(RealClock& clock);

class FdLine : public pc::Line {
public:
    // How the descriptors may be used.
    enum class Access {
        Socket,       // recv and send without waiting; no SIGPIPE
        Shared,       // a description the BBS shares (a pipe or terminal): its flags stay as
                      // they are; poll() tells when a read or write will not wait
        NonBlocking,  // a description this line opened with O_NONBLOCK
    };

    struct Options {
        Access access = Access::Shared;
        bool ownsDescriptors = false;  // close them when the line goes
        // When output has waited this long in all for a connection that took nothing, or less
        // than a sane share of the line's rate (see LeastTakenPerStall), meanwhile, the carrier
        // counts as gone. The time counts from the first send the connection could not take
        // whole until all is taken, whatever the door does meanwhile.
        int stallLimitMs = 10000;
        // Write sends what it has once this much waits.
        size_t flushThreshold = 4096;
        // Write keeps the bytes until Flush (or until flushThreshold wait), so that what the
        // door sends between two waits goes out in one piece. Only for a line whose user
        // flushes before every wait (the machine does); otherwise Write sends at once.
        bool gatherUntilFlush = false;
    };

    FdLine(int inFd, int outFd, InputWatch watch, Options options);
    ~FdLine() override;
    FdLine(const FdLine&) = delete;
    FdLine& operator=(const FdLine&) = delete;

    size_t Read(uint8_t* buffer, size_t capacity) override;
    void Write(const uint8_t* data, size_t length) override;
    // Waits, in slices, while the caller takes the output, calling the send-wait service
    // between slices; the service may end the program (pc::ProgramEnd leaves through here).
    void Flush() override;
    bool Carrier() override;
    uint64_t InputEpoch() const override { return host::InputEpoch(); }
    // Only the rate matters here: it sets how slow a caller may read (a serial device also
    // programs it, see TtyLine).
    void Configure(const pc::LineSettings& settings) override;

    int InputFd() const { return inFd_; }
    int OutputFd() const { return outFd_; }

protected:
    // The connection is gone: nothing more is read or sent, and the input is no longer watched.
    void Lose();
    bool Lost() const { return lost_; }

private:
    void StartWatching();
    void StopWatching();
    // Whether the wait that began this input epoch saw the line's descriptors and no hang-up
    // or error on them: the carrier is then as it was, without a look of its own.
    bool WaitSawCarrier() const;
    // What the last wait saw on one of the line's descriptors, if it was made while the line
    // was open (see LastWaitFound).
    bool FoundByWait(int fd, WaitFinding& found) const;
    // Sends what the connection takes now; false when the connection is gone.
    bool SendReady();
    // One attempt to send; the count sent, 0 when the connection takes nothing now, -1 on error.
    ssize_t SendSome(const uint8_t* data, size_t length);
    // Counts the time output has been held for the caller (see stallLimitMs).
    void NoteHeldTime();
    // The fewest bytes a caller must take in one stall limit while output waits for them.
    uint64_t LeastTakenPerStall() const;

    int inFd_;
    int outFd_;
    bool outHangsUpWithIn_;   // the output is the input's terminal or socket
    uint64_t readAfterWait_ = 0;   // the wait whose readable input a read has taken
    InputWatch watch_;
    Options options_;
    bool watching_ = false;
    bool lost_ = false;
    std::vector<uint8_t> pending_;
    size_t pendingStart_ = 0;
    uint64_t sentTotal_ = 0;   // bytes the connection has taken
    int64_t waitedMs_ = 0;     // time output has waited on the caller since the last judging
    uint64_t sentAtJudging_ = 0;   // bytes taken when the judging's span began
    int64_t heldSinceMs_ = -1; // when output was last found held (-1: all of it was taken)
    uint32_t rate_ = 0;        // bits per second the driver set; 0 while not known
    uint64_t waitsBefore_;     // the waits made before the line was opened
};

}  // namespace host
