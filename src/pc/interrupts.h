// The interrupt vector table (DOS functions 0x25 and 0x35), the processor's interrupt flag
// (CLI/STI) and delivery of hardware interrupts at service points.
#pragma once

#include <cstdint>

namespace pc {

using InterruptHandler = void (*)();

// DOS function 0x35: the handler on a vector (null when none is installed).
InterruptHandler DosGetVector(uint8_t vector);
// DOS function 0x25: installs a handler on a vector.
void DosSetVector(uint8_t vector, InterruptHandler handler);

void DisableInterrupts();   // CLI
void EnableInterrupts();    // STI
bool InterruptsEnabled();

// Runs the handler on the vector now, as the processor would take a hardware interrupt:
// only while interrupts are enabled and no handler is already running; the flag is clear
// while the handler runs. Returns whether the handler ran.
bool DeliverInterrupt(uint8_t vector);

}  // namespace pc
