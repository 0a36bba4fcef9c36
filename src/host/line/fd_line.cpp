// The descriptor line (see fd_line.h).
#include "host/line/fd_line.h"

#include "host/line/lines.h"
#include "host/system/signals.h"
#include "host/system/steady_clock.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {


// A write to a shared pipe or terminal is kept below the room poll() promises, so it never
// blocks for long.
constexpr size_t kSharedChunk = 512;

// While a send waits on the caller, the door is served this often.
constexpr int kServiceSliceMs = 100;
std::function<void()> sendWaitService;

// A caller who, while output waits for them, takes less than this share of the line's rate
// for a whole stall limit counts as gone: a reader who takes one byte a second would
// otherwise hold every send for minutes.
constexpr uint64_t kSlowestShare = 20;
constexpr uint64_t kUnknownRate = 300;   // bits per second assumed before the driver sets one
constexpr uint64_t kBitsPerByte = 10;    // start bit, 8 data bits, stop bit

// What ends a carrier, as a poll reports it; any of them and the line looks for itself.
constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

// Whether two descriptors are the same open terminal or socket (standard input and output on
// one pseudo-terminal): a hang-up then shows on both alike.
bool SameFile(int a, int b) {
    if (a == b) return true;
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino && (S_ISCHR(first.st_mode) || S_ISSOCK(first.st_mode));
}

bool WouldWait(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ENOBUFS;
}

// write() to a pipe or terminal whose reader may be gone. Unless it is ignored, SIGPIPE is held back for the call
// and a SIGPIPE this write raised is taken off again, so a caller who hangs up cannot end the
// program; the write then fails with EPIPE, which is a lost carrier.
ssize_t WriteWithoutSigpipe(int fd, const uint8_t* data, size_t length) {
    // With SIGPIPE ignored (the door's own handlers are in) the write raises nothing.
    if (SigpipeIgnored()) return write(fd, data, length);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &pipeOnly, &previous);
    const ssize_t written = write(fd, data, length);
    const int error = errno;
    if (written < 0 && error == EPIPE && !pendingBefore) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

}  // namespace


void SetSendWaitService(std::function<void()> service) { sendWaitService = std::move(service); }

InputWatch WatchWith(RealClock& clock) {
    return InputWatch{[&clock](int fd) {
                          clock.WatchForInput(fd);
                          clock.WatchForHangUp(fd);
                      },
                      [&clock](int fd) {
                          clock.StopWatching(fd);
                          clock.StopWatchingForHangUp(fd);
                      },
                      [&clock](int fd) { clock.WatchForHangUp(fd); },
                      [&clock](int fd) { clock.StopWatchingForHangUp(fd); }};
}

FdLine::FdLine(int inFd, int outFd, InputWatch watch, Options options)
    : inFd_(inFd), outFd_(outFd), outHangsUpWithIn_(SameFile(inFd, outFd)), watch_(std::move(watch)),
      options_(options), waitsBefore_(WaitsMade()) {}

FdLine::~FdLine() {
    Flush();
    StopWatching();
    if (options_.ownsDescriptors) {
        close(inFd_);
        if (outFd_ != inFd_) close(outFd_);
    }
}

void FdLine::Lose() {
    if (lost_) return;
    lost_ = true;
    MoveInputEpoch();   // the devices' cached carrier is out of date
    // A line the door reads from is the caller's: its loss is the lost carrier, acted on at the
    // next service point as SIGHUP is. A line nobody reads (a COM port the door does not use)
    // goes quietly.
    if (watching_) NoteLineLost();
    pending_.clear();
    pendingStart_ = 0;
    StopWatching();
}

void FdLine::StartWatching() {
    if (watching_) return;
    watching_ = true;
    if (watch_.watch) watch_.watch(inFd_);
    if (outFd_ != inFd_ && watch_.watchHangUp) watch_.watchHangUp(outFd_);
}

void FdLine::StopWatching() {
    if (!watching_) return;
    watching_ = false;
    if (watch_.stopWatching) watch_.stopWatching(inFd_);
    if (outFd_ != inFd_ && watch_.stopWatchingHangUp) watch_.stopWatchingHangUp(outFd_);
}

size_t FdLine::Read(uint8_t* buffer, size_t capacity) {
    if (HangUpNoted()) Lose();
    if (lost_ || capacity == 0) return 0;
    StartWatching();
    // Output that waits goes out whenever the door looks for input (gathered output waits
    // for its flush).
    if (!options_.gatherUntilFlush && !SendReady()) return 0;
    ssize_t got = -1;
    switch (options_.access) {
    case Access::Socket:
        got = recv(inFd_, buffer, capacity, MSG_DONTWAIT);
        break;
    case Access::NonBlocking:
        got = read(inFd_, buffer, capacity);
        break;
    case Access::Shared: {
        // The wait that began this epoch found the input readable, and nothing has been read
        // since: the read will not wait, and no poll needs to say so again.
        WaitFinding found;
        if (FoundByWait(inFd_, found) && found.wait != readAfterWait_ && (found.asked & POLLIN) &&
            (found.reported & POLLIN) && !(found.reported & POLLNVAL)) {
            readAfterWait_ = found.wait;
        } else {
            pollfd input{inFd_, POLLIN, 0};
            if (poll(&input, 1, 0) <= 0) return 0;
            if (input.revents & POLLNVAL) {
                Lose();
                return 0;
            }
        }
        // Readable, or hung up: the read then reports the end of file or the error.
        got = read(inFd_, buffer, capacity);
        break;
    }
    }
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && WouldWait(errno)) return 0;
    Lose();  // end of file, hang-up (EIO from a terminal), reset or any other error
    return 0;
}

bool FdLine::Carrier() {
    if (HangUpNoted()) Lose();
    if (lost_) return false;
    if (WaitSawCarrier()) return true;
    pollfd fds[2] = {{inFd_, POLLIN, 0}, {outFd_, 0, 0}};
    const nfds_t count = outFd_ == inFd_ ? 1 : 2;
    if (poll(fds, count, 0) > 0) {
        // A hang-up with input still waiting holds the carrier until that input is read.
        const short in = fds[0].revents;
        const bool inGone = (in & POLLNVAL) || ((in & (POLLHUP | POLLERR)) && !(in & POLLIN));
        const bool outGone = count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL));
        if (inGone || outGone) Lose();
    }
    return !lost_;
}

bool FdLine::FoundByWait(int fd, WaitFinding& found) const {
    return LastWaitFound(fd, found) && found.wait > waitsBefore_;
}

bool FdLine::WaitSawCarrier() const {
    // The wait reports a hang-up or an error on every descriptor it looks at, asked or not.
    const auto fine = [this](int fd) {
        WaitFinding found;
        return FoundByWait(fd, found) && (found.reported & kGoneEvents) == 0;
    };
    return fine(inFd_) && (outHangsUpWithIn_ || fine(outFd_));
}

void FdLine::Write(const uint8_t* data, size_t length) {
    if (lost_ || length == 0) return;
    pending_.insert(pending_.end(), data, data + length);
    const bool backlog = pending_.size() - pendingStart_ >= options_.flushThreshold;
    if (options_.gatherUntilFlush && !backlog) return;
    if (!SendReady()) return;
    if (backlog) Flush();
}

void FdLine::Configure(const pc::LineSettings& settings) {
    if (settings.rate != 0) rate_ = settings.rate;
}

uint64_t FdLine::LeastTakenPerStall() const {
    const uint64_t rate = rate_ != 0 ? rate_ : kUnknownRate;
    const uint64_t least = rate / kBitsPerByte * uint64_t(options_.stallLimitMs) / 1000 / kSlowestShare;
    return least > 0 ? least : 1;
}

void FdLine::Flush() {
    while (!lost_) {
        if (HangUpNoted()) Lose();
        if (!SendReady()) return;
        if (pending_.size() == pendingStart_) return;
        // SIGTERM ends the door at once, and what the caller has not taken is dropped: a caller
        // who reads slowly must not hold it up.
        if (TerminationNoted()) return;
        // The caller's pace is judged over the door's waits on them, one stall limit of waiting
        // at a time, across calls: a caller who takes a byte now and then makes every wait
        // short, and must not make the door crawl at their pace for ever.
        if (waitedMs_ >= options_.stallLimitMs) {
            if (sentTotal_ - sentAtJudging_ < LeastTakenPerStall()) {
                Lose();  // the caller has taken nothing, or next to nothing, for the whole limit
                return;
            }
            waitedMs_ = 0;
            sentAtJudging_ = sentTotal_;
        }
        const int64_t left = options_.stallLimitMs - waitedMs_;
        pollfd output{outFd_, POLLOUT, 0};
        poll(&output, 1, static_cast<int>(left < kServiceSliceMs ? left : kServiceSliceMs));
        // The door's time limit and its operator do not wait for the caller.
        if (sendWaitService) sendWaitService();
    }
}

bool FdLine::SendReady() {
    while (!lost_ && pendingStart_ < pending_.size()) {
        const ssize_t sent = SendSome(pending_.data() + pendingStart_, pending_.size() - pendingStart_);
        if (sent < 0) {
            Lose();
            return false;
        }
        if (sent == 0) break;
        pendingStart_ += static_cast<size_t>(sent);
        sentTotal_ += static_cast<uint64_t>(sent);
    }
    NoteHeldTime();
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    } else if (pendingStart_ >= 65536 && pendingStart_ * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_));
        pendingStart_ = 0;
    }
    return !lost_;
}

void FdLine::NoteHeldTime() {
    if (lost_ || pendingStart_ == pending_.size()) {
        heldSinceMs_ = -1;
        return;
    }
    // Output is held for the caller: the time until it is all taken counts as waiting on them,
    // whatever the door does meanwhile (an operator's F8 with its pauses), so a caller who
    // reads nothing is judged one stall limit after the door first had to wait.
    const int64_t now = SteadyMillis();
    if (heldSinceMs_ < 0) {
        if (waitedMs_ == 0) sentAtJudging_ = sentTotal_;   // a judging's span starts here
    } else {
        waitedMs_ += now - heldSinceMs_;
    }
    heldSinceMs_ = now;
}

ssize_t FdLine::SendSome(const uint8_t* data, size_t length) {
    ssize_t sent = -1;
    switch (options_.access) {
    case Access::Socket:
        sent = send(outFd_, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
    case Access::NonBlocking:
        sent = WriteWithoutSigpipe(outFd_, data, length);
        break;
    case Access::Shared: {
        pollfd output{outFd_, POLLOUT, 0};
        if (poll(&output, 1, 0) <= 0) return 0;
        if (output.revents & POLLNVAL) return -1;
        if (!(output.revents & POLLOUT)) return -1;  // hung up or broken, and not writable
        sent = WriteWithoutSigpipe(outFd_, data, length < kSharedChunk ? length : kSharedChunk);
        break;
    }
    }
    if (sent >= 0) return sent;
    return WouldWait(errno) ? 0 : -1;
}

}  // namespace host
