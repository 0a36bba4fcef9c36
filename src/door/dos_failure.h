// The DOS service's run-time failure handed on as the door's own, with the same text.
#pragma once

#include "door/files.h"
#include "pc/dos/dos.h"

namespace door {

// Runs a DOS service; its failure leaves as door::RuntimeFailure (door::FileNotFound when the
// file was not there). Program end passes through.
template <typename Service>
auto DosCall(Service&& service) -> decltype(service()) {
    try {
        return service();
    } catch (const pc::FileNotFound& failure) {
        throw FileNotFound(failure.what());
    } catch (const pc::RuntimeFailure& failure) {
        throw RuntimeFailure(failure.what());
    }
}

}  // namespace door
