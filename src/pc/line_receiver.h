// The one way a serial device of the stand-in PC takes what the caller sent from its line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/backends.h"

namespace pc {

// Takes bytes from a line for a device's receiver. A line found empty is asked again only once
// its input epoch has moved: every register or memory access is a service point, and each
// look would be a system call. A byte taken ends the next idle wait at once.
class LineReceiver {
public:
    explicit LineReceiver(Line* line) : line_(line) {}

    // Up to room bytes into buffer; the count taken (0: nothing waits, or room is 0).
    size_t Take(uint8_t* buffer, size_t room);

private:
    Line* line_;
    uint64_t emptyAtEpoch_ = 0;   // the line's input epoch when it was last found empty
};

}  // namespace pc
