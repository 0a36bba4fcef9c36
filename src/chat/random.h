// The chat engine's one uniform generator of values in [0, 1), seeded from the time of day.
#pragma once

#include <cstdint>

namespace chat {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Seeds from the time of day in seconds since midnight, with its fraction.
    virtual void Seed(double timeOfDay) = 0;
    virtual double Next() = 0;
};

// The generator in use; tests put a scripted one in its place (null restores the default).
RandomSource& Random();
void SetRandomSource(RandomSource* source);

// The default generator back to its state at program start, by a fresh one. The source in use
// stays: a test's scripted source is its backend, as the machine's are the host's.
void ResetRandom();

// Seeds from the time of day now.
void Reseed();
// The integer part of (a value in [0, 1) times n) plus 1; n of 0 or less gives a value from n+1 to 1.
int32_t DrawOneTo(int32_t n);
// The whole part of r * m, rounded down: a value from 0 to m - 1 (m to 0 for m of 0 or less).
int32_t DrawBelow(int32_t m);

}  // namespace chat
