// Asking a line for its modem lines once per input epoch (see modem_look.h).
#include "pc/serial/modem_look.h"

namespace pc {

bool ModemLook::Carrier() {
    const uint64_t epoch = line_->InputEpoch();
    if (epoch == 0 || epoch != carrierAt_) {
        carrier_ = line_->Carrier();
        // The look itself may have found the caller gone, which moves the epoch.
        carrierAt_ = line_->InputEpoch();
    }
    return carrier_;
}

bool ModemLook::ClearToSend() {
    const uint64_t epoch = line_->InputEpoch();
    if (epoch == 0 || epoch != clearAt_) {
        clear_ = line_->ClearToSend();
        clearAt_ = line_->InputEpoch();
    }
    return clear_;
}

}  // namespace pc
