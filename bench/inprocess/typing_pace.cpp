// Typing pace: a typed answer on the real clock against the pauses it is made of. The random
// source is one this benchmark controls, so the pause of every character is known exactly:
// each value is handed out twice in a row (a character of an answer draws its pause and then
// its typo test), and every value lies below 0.9, so no typo is ever made and whichever of the
// two draws is the pause, it is floor(value x bound) + 1 steps of 100 us.
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat/random.h"
#include "chat/typing.h"
#include "chat/settings.h"
#include "door/doorio.h"
#include "inprocess/door_fixture.h"
#include "support/args.h"
#include "support/door_process.h"
#include "support/stats.h"

namespace {

using namespace bench;

class PairedRandom : public chat::RandomSource {
public:
    explicit PairedRandom(std::vector<double> values) : values_(std::move(values)) {}
    void Seed(double) override {}
    double Next() override {
        const double value = values_[(draws_ / 2) % values_.size()];
        ++draws_;
        return value;
    }
    long Draws() const { return draws_; }

private:
    std::vector<double> values_;
    long draws_ = 0;
};

// Shorter than a 68-character line, so no line break replaces a character's typo test.
const std::string kAnswer = "Why do you say you love me? Tell me more about it, please.";

struct Pace {
    double deviationPercent;
    double expectedMs;
};

Pace TypeOnce(int32_t speed, std::mt19937& generator) {
    std::uniform_real_distribution<double> below(0.0, 0.9);
    std::vector<double> values;
    int64_t steps = 0;
    const int32_t bound = chat::AnswerBound(speed);
    for (size_t i = 0; i < kAnswer.size(); ++i) {
        values.push_back(below(generator));
        steps += int64_t(values.back() * bound) + 1;
    }
    PairedRandom random(values);
    chat::SetRandomSource(&random);
    chat::settings.typingSpeed = speed;
    door::ResetDoorIo();
    const int64_t start = MonotonicNanos();
    chat::TypeText(kAnswer, chat::TypingStyle::Answer);
    const int64_t took = MonotonicNanos() - start;
    chat::SetRandomSource(nullptr);
    if (random.Draws() != long(2 * kAnswer.size())) {
        throw std::runtime_error("an answer drew " + std::to_string(random.Draws()) + " values, not two per character");
    }
    const double expected = double(steps) * 100'000.0;   // nanoseconds
    return Pace{100.0 * (double(took) - expected) / expected, expected / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
    const Args args(argc, argv);
    struct Case {
        int32_t speed;
        long runs;
    };
    // The example's speed, and two fast ones where the cost of each character weighs most.
    const Case cases[] = {{2500, args.Number("slow-runs", 3)}, {50, args.Number("runs", 5)}, {10, args.Number("runs", 5)}};
    try {
        DoorFixture door(false, nullptr);
        std::mt19937 generator(2024);
        for (const Case& c : cases) {
            std::vector<double> deviation, expected;
            for (long run = 0; run < c.runs; ++run) {
                const Pace pace = TypeOnce(c.speed, generator);
                deviation.push_back(pace.deviationPercent);
                expected.push_back(pace.expectedMs);
                std::printf("typing speed %d run %ld: pauses %.1f ms, measured %+.2f %%\n", c.speed, run + 1,
                            pace.expectedMs, pace.deviationPercent);
            }
            const bool met = std::abs(Median(deviation)) <= 5.0;
            Row("Typing pace, typingSpeed " + std::to_string(c.speed) + " (" + std::to_string(kAnswer.size()) +
                    "-char answer, pauses ~" + Fixed(Median(expected), 0) + " ms)",
                "within 5 % of steps x 100 us", MedianAndSpread(deviation, 2, " %"), Verdict(met));
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "typing: %s\n", failure.what());
        return 1;
    }
    return 0;
}
