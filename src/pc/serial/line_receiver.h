// The one way a serial device of the stand-in PC takes what the caller sent from its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/backends.h"

namespace pc {

// Takes bytes from a line for a device's receiver. A line found empty is asked again only once
// its input epoch has moved: every register or memory access is a service point, and each
// look would be a system call. A read that returns less than it asked for has emptied the
// line, so it counts as finding it empty. A byte taken ends the next idle wait at once.
//
// Once the device has programmed a rate, bytes reach the receiver no faster than a real line
// at that rate delivers them (start bit, data bits, parity and stop bits per byte): a paste
// that a socket hands over in one piece would otherwise flood the driver's receive ring
// within a few service points. Until then they wait on the wire here, in order; the machine's
// idle wait wakes when the next ones are due. They arrive in groups of up to 16, as a 16550's
// FIFO hands them on, and the first group after a quiet line comes at once, so a typed key or
// a short burst is not held back. No more than two groups are ever due at once: while the
// door does not look, the line holds its bytes back.
class LineReceiver {
public:
    explicit LineReceiver(Line* line) : line_(line) {}

    // The rate and format the device programmed (a rate of 0: bytes are not paced).
    void SetLineSettings(const LineSettings& settings);

    // Up to room bytes into buffer; the count taken (0: nothing is due, or room is 0).
    size_t Take(uint8_t* buffer, size_t room);

private:
    // Moves what the line has into the wire; false when the line gave nothing.
    bool Refill();
    // Hands the wire's first n bytes to the device.
    size_t Hand(uint8_t* buffer, size_t n);
    void NoteNextDue() const;

    Line* line_;
    uint64_t emptyAtEpoch_ = 0;     // the line's input epoch when it was last found empty
    int64_t microsPerByte_ = 0;     // 0: not paced
    std::deque<uint8_t> wire_;      // read from the line, not yet arrived
    LocalMicros arrivedUpTo_ = 0;   // the time the wire's delivery has reached
};

}  // namespace pc
