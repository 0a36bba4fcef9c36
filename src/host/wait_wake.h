// The wake-up of the clock's waits: a pipe that a signal handler, or a line that finds its
// caller gone, writes one byte into, and whose other end every wait watches. A wake that
// comes just before a wait begins ends that wait at once, so there is no moment in which a
// signal can arrive and still be left lying until the wait runs out.
#pragma once

namespace host {

// Opens the pipe (once; before the signal handlers are installed). Without it the waits
// still end on a signal, through the interrupted system call, but not on a wake that came
// before they began.
void PrepareWaitWake();

// Ends the current or the next wait. Async-signal-safe.
void WakeTheWaits();

// The descriptor a wait watches for readability; -1 when the pipe is not open (poll() passes
// over a negative descriptor).
int WaitWakeDescriptor();

// Empties the pipe after a wait it ended; the flags that the wakes stand for stay set until
// the service point takes them.
void TakeWaitWakes();

}  // namespace host
