// The caller's bytes as the door's keys. A terminal set to UTF-8 sends a letter outside ASCII
// as a lead byte and one to three continuation bytes; such a well-formed sequence is one key,
// kKeyUtf8Character, whose continuation bytes are neither shown nor taken again. Every other
// byte is a key of its own, as it came.
//
// Well-formed means what UTF-8 itself allows: a lead byte C2 to F4 followed by exactly the
// continuation bytes (80 to BF) it calls for, with the narrower second byte after E0 (A0 to
// BF), ED (80 to 9F), F0 (90 to BF) and F4 (80 to 8F), so that overlong forms, surrogates and
// code points above 10FFFF are not. C0, C1 and F5 to FF never lead a sequence, and a
// continuation byte on its own is a byte like any other.
//
// The door reads the line byte by byte, and a letter's bytes may come in different polls or,
// at a slow rate, in different groups along the line. So a lead byte is held back until its
// sequence is complete, or until a byte that cannot continue it arrives, or until no further
// byte has come for kSequenceGapMicros; in the last two cases the lead byte comes out as a key
// of its own and the bytes after it are taken afresh (one of them may lead a sequence of its
// own). Nothing is ever lost or reordered.
#pragma once

#include <cstdint>

namespace door {

// How long a held lead byte waits for each next byte of its sequence, on the machine's clock.
// Longer than the pause between two groups of a paste at 300 bits per second.
constexpr int64_t kSequenceGapMicros = 1000000;

// The functions that read the serial driver test the carrier first, and a lost carrier ends
// the program there (CARRIER): they may not return.
// Whether a caller key is ready; takes from the driver what it needs to tell.
bool CallerKeyReady();
// The next caller key: a byte 0 to 255, or kKeyUtf8Character (doorio.h). -1 when none is ready.
int16_t TakeCallerKey();

// Whether caller bytes wait, in the driver or held back here.
bool CallerBytesWaiting();
// The next byte as it came, held ones first, for the operator's chat, which shows the caller's
// bytes as they come. -1 when none waits.
int16_t TakeCallerByte();

// The first byte held back, without taking it; -1 when none is held (then the next byte
// waits in the driver, if any).
int16_t HeldCallerByte();

// The one key a line break swallows: a whole sequence, even one whose continuation bytes are
// still on their way (they are swallowed with it when they come).
void DropCallerKey();

// When a held lead byte stops waiting for the rest of its sequence, in microseconds on the
// machine's clock; 0 when none is held. An idle wait ends then at the latest.
int64_t CallerKeyDue();

// Nothing held (program start).
void ResetCallerKeys();

}  // namespace door
