// The keyboard BIOS (INT 16h) over the type-ahead buffer that service points fill.
#include "pc/bios/bios.h"

#include <cassert>

#include "pc/machine_state.h"
#include "pc/timer.h"

namespace pc {
namespace {

// How long one idle wait for a key lasts before it looks again.
constexpr LocalMicros kKeyWaitSlice = 1000000;

}  // namespace

void Int16(Regs& regs) {
    ServicePoint();
    MachineState& m = Machine();
    switch (regs.ah()) {
    case 0x00:
    case 0x10:   // read key: waits, idling, until one is there
        while (Machine().keyboard.empty()) IdleUntil(ClockReading() + kKeyWaitSlice);
        assert(Machine().keyboard.size() <= kKeyboardBufferKeys);
        regs.ax = Machine().keyboard.front();
        Machine().keyboard.pop_front();
        break;
    case 0x01:
    case 0x11:   // test for a key: the key word, which stays; 0 when none waits
        regs.ax = m.keyboard.empty() ? 0 : m.keyboard.front();
        break;
    default:
        break;
    }
}

}  // namespace pc
