// The chat engine's uniform generator, seeded from the time of day, and its draws.
#include "chat/random.h"

#include <cmath>

#include "door/timing.h"

namespace chat {

namespace {

// SplitMix64's finaliser: a well-mixed 64-bit value from any 64-bit input.
uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kInitialState = 0x5645'4C4F'5241'0001ULL;

// The default generator. A seed does not replace the state but is mixed into it, so that two
// seeds from the same clock reading (several re-seeds within one tick of the clock) still lead
// to different draws; a plain reset to the same seed would repeat the same value.
class TimeMixedSource : public RandomSource {
public:
    void Seed(double timeOfDay) override {
        // The time of day to the microsecond, fraction of the second included.
        const auto micros = static_cast<uint64_t>(std::llround(timeOfDay * 1e6));
        state_ = Mix(state_ ^ Mix(micros + kGolden));
    }
    double Next() override {
        state_ += kGolden;
        return static_cast<double>(Mix(state_) >> 11) * 0x1.0p-53;   // [0, 1)
    }
private:
    uint64_t state_ = kInitialState;
};

TimeMixedSource defaultSource;
RandomSource* current = nullptr;

// floor(r * n) for r in [0, 1): from 0 to n - 1 for positive n, from n to 0 otherwise.
int32_t FloorTimes(int32_t n) {
    const double r = Random().Next();
    return static_cast<int32_t>(std::floor(r * static_cast<double>(n)));
}

}  // namespace

RandomSource& Random() { return current ? *current : defaultSource; }
void SetRandomSource(RandomSource* source) { current = source; }
void ResetRandom() { defaultSource = TimeMixedSource{}; }

void Reseed() { Random().Seed(door::TimeOfDaySeconds()); }

int32_t DrawOneTo(int32_t n) { return FloorTimes(n) + 1; }
int32_t DrawBelow(int32_t m) { return FloorTimes(m); }

}  // namespace chat
