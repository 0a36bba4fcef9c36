// Taking the caller's bytes from a line under the input-epoch rule.
#include "pc/line_receiver.h"

#include "pc/machine.h"

namespace pc {

size_t LineReceiver::Take(uint8_t* buffer, size_t room) {
    if (room == 0) return 0;
    const uint64_t epoch = line_->InputEpoch();
    if (epoch != 0 && epoch == emptyAtEpoch_) return 0;
    const size_t n = line_->Read(buffer, room);
    emptyAtEpoch_ = n == 0 ? epoch : 0;
    if (n > 0) NoteInputArrived();
    return n;
}

}  // namespace pc
