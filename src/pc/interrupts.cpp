// The interrupt vector table, the interrupt flag and delivery of hardware interrupts.
#include "pc/interrupts.h"

#include "pc/machine_state.h"

namespace pc {

InterruptHandler DosGetVector(uint8_t vector) {
    ServicePoint();
    return Machine().vectors[vector];
}

void DosSetVector(uint8_t vector, InterruptHandler handler) {
    ServicePoint();
    Machine().vectors[vector] = handler;
}

void DisableInterrupts() { Machine().interruptFlag = false; }
void EnableInterrupts() { Machine().interruptFlag = true; }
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
        }
    } frame{m, m.interruptFlag};
    m.interruptFlag = false;
    m.inInterruptHandler = true;
    handler();
    return true;
}

}  // namespace pc
