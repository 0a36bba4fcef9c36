// The interrupt vector table, the interrupt flag and delivery of hardware interrupts.
#include "pc/interrupts.h"

#include "pc/machine_state.h"

namespace pc {
namespace {

void SetInterruptFlag(bool value) {
    MachineState& m = Machine();
    if (m.interruptFlag == value) return;
    m.interruptFlag = value;
    ++m.deviceChanges;
}

}  // namespace

InterruptHandler DosGetVector(uint8_t vector) {
    ServicePoint();
    return Machine().vectors[vector];
}

void DosSetVector(uint8_t vector, InterruptHandler handler) {
    ServicePoint();
    Machine().vectors[vector] = handler;
    NoteDeviceChange();
}

void DisableInterrupts() { SetInterruptFlag(false); }
void EnableInterrupts() { SetInterruptFlag(true); }
bool InterruptsEnabled() { return Machine().interruptFlag; }

bool DeliverInterrupt(uint8_t vector) {
    MachineState& m = Machine();
    InterruptHandler handler = m.vectors[vector];
    if (handler == nullptr || !m.interruptFlag || m.inInterruptHandler) return false;

    // As the processor takes an interrupt: the flag is cleared for the handler and comes back
    // with the flags the return restores, also when the handler leaves by an exception.
    struct Frame {
        MachineState& m;
        bool savedFlag;
        ~Frame() {
            m.interruptFlag = savedFlag;
            m.inInterruptHandler = false;
            ++m.deviceChanges;
        }
    } frame{m, m.interruptFlag};
    m.interruptFlag = false;
    m.inInterruptHandler = true;
    handler();
    return true;
}

}  // namespace pc
