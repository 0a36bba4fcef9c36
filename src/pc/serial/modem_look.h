// The carrier and clear-to-send of a device's line, asked once per input epoch.
#pragma once

#include <cstdint>

#include "pc/backends.h"

namespace pc {

// A device looks at its modem lines several times for every key and every byte it sends (the
// driver tests the carrier before each), and for a line on the host each look is a system call.
// Between two moves of the line's input epoch nothing can have told the host of a change (the
// host moves the epoch at every wait and whenever a line finds its caller gone), so the first
// answer stands until the epoch moves. A line without an epoch (0) is asked every time.
class ModemLook {
public:
    explicit ModemLook(Line* line) : line_(line) {}
    bool Carrier();
    bool ClearToSend();

private:
    Line* line_;
    uint64_t carrierAt_ = 0;   // the epoch the carrier answer was taken at (0: none)
    bool carrier_ = false;
    uint64_t clearAt_ = 0;
    bool clear_ = false;
};

}  // namespace pc
