// Taking the caller's bytes from a line under the input-epoch rule, at the line's rate.
#include "pc/serial/line_receiver.h"

#include <algorithm>
#include <cassert>

#include "pc/machine.h"
#include "pc/timer.h"

namespace pc {
namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
// What the wire holds at most: four 64 kB pastes. Bytes a flood brings beyond it are dropped
// as they are read, so the line is always emptied and a waiting door never wakes for it in
// vain.
constexpr size_t kWireBytes = 256 * 1024;
constexpr size_t kReadChunk = 4096;
// Bytes arrive in groups as a 16550's FIFO hands them on: a quiet line gives a group at once
// (a typed key, a short burst), and after it a group is due once this many more bytes, or all
// that wait, have had time to come along the line.
constexpr size_t kGroup = 16;
constexpr size_t kLongestBacklog = 2 * kGroup;

}  // namespace

void LineReceiver::SetLineSettings(const LineSettings& settings) {
    if (settings.rate == 0) return;   // the rate stays as it was
    const int64_t bitsPerByte = 1 + settings.dataBits + (settings.parity != 0 ? 1 : 0) + settings.stopBits;
    microsPerByte_ = std::max<int64_t>(1, bitsPerByte * kMicrosPerSecond / int64_t(settings.rate));
}

bool LineReceiver::Refill() {
    const uint64_t epoch = line_->InputEpoch();
    if (epoch != 0 && epoch == emptyAtEpoch_) return false;
    bool any = false;
    bool emptied = false;
    uint8_t chunk[kReadChunk];
    for (;;) {
        const size_t n = line_->Read(chunk, sizeof chunk);
        // A read that did not fill the chunk took all the line had: it counts as found empty.
        emptied = n < sizeof chunk;
        if (n == 0) break;
        any = true;
        const size_t kept = std::min(n, kWireBytes - std::min(kWireBytes, wire_.size()));
        wire_.insert(wire_.end(), chunk, chunk + kept);
        if (emptied) break;
    }
    assert(wire_.size() <= kWireBytes);
    emptyAtEpoch_ = emptied ? epoch : 0;
    return any;
}

size_t LineReceiver::Take(uint8_t* buffer, size_t room) {
    // A full receiver takes nothing; what is due waits on the wire until room is made, and no
    // wake-up is noted for bytes that could not be taken anyway.
    if (room == 0) return 0;
    if (microsPerByte_ == 0) {
        // No rate programmed (the wire is then empty: a rate once set stays): bytes come as
        // the line gives them, as many as there is room for, the rest staying in the line.
        const uint64_t epoch = line_->InputEpoch();
        if (epoch != 0 && epoch == emptyAtEpoch_) return 0;
        const size_t n = line_->Read(buffer, room);
        assert(n <= room);
        emptyAtEpoch_ = n < room ? epoch : 0;
        if (n > 0) NoteInputArrived();
        return n;
    }
    const bool wasQuiet = wire_.empty();
    if (!Refill() && wasQuiet) return 0;
    const LocalMicros now = ClockReading();
    if (wasQuiet) {
        arrivedUpTo_ = now - int64_t(kGroup) * microsPerByte_;   // the first group comes now
    } else {
        // When the door has not looked for a while (its process held up, its output waiting
        // for the caller to read), no more than two groups are due: the rest is held back on
        // the wire, as by a sender's flow control, instead of coming in a rush that the
        // driver's ring could not hold.
        arrivedUpTo_ = std::max(arrivedUpTo_, now - int64_t(kLongestBacklog) * microsPerByte_);
    }
    const int64_t due = std::max<int64_t>(0, (now - arrivedUpTo_) / microsPerByte_);
    const size_t group = std::min(wire_.size(), kGroup);
    const size_t n = size_t(due) < group ? 0 : std::min({room, wire_.size(), size_t(due)});
    arrivedUpTo_ += int64_t(n) * microsPerByte_;
    // What was handed had arrived: the delivery never runs ahead of the clock.
    assert(n <= room && arrivedUpTo_ <= now);
    Hand(buffer, n);
    // Bytes that were due but found no room wait on the wire: they come when room is made.
    NoteNextDue();
    return n;
}

size_t LineReceiver::Hand(uint8_t* buffer, size_t n) {
    assert(n <= wire_.size());
    std::copy_n(wire_.begin(), n, buffer);
    wire_.erase(wire_.begin(), wire_.begin() + std::ptrdiff_t(n));
    if (n > 0) NoteInputArrived();
    return n;
}

void LineReceiver::NoteNextDue() const {
    if (wire_.empty()) return;
    const size_t next = std::min(wire_.size(), kGroup);
    NoteInputDue(arrivedUpTo_ + int64_t(next) * microsPerByte_);
}

}  // namespace pc
