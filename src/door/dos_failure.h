// The DOS service's run-time failure handed on as the door's own, with the same text.
#pragma once

#include "door/files.h"
#include "pc/dos.h"

namespace door {

// Runs a DOS service; its failure leaves as door::RuntimeFailure. Program end passes through.
template <typename Service>
auto DosCall(Service&& service) -> decltype(service()) {
    try {
        return service();
    } catch (const pc::RuntimeFailure& failure) {
        throw RuntimeFailure(failure.what());
    }
}

}  // namespace door
