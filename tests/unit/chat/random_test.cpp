// The engine's generator and its two draw formulas.
#include "chat/random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "chat_bench.h"

namespace {

using sim::ScriptedRandom;

struct DrawCase {
    double r;
    int32_t n;
    int32_t oneTo;   // DrawOneTo(n)
    int32_t below;   // DrawBelow(n)
};

const DrawCase kDraws[] = {
    {0.0, 10, 1, 0},
    {0.999, 10, 10, 9},
    {0.5, 1, 1, 0},
    {0.7, 0, 1, 0},         // a draw from 1 to 0 gives 1
    {0.5, -5, -2, -3},      // m of 0 or less: from m to 0, rounded down
    {0.0, -5, 1, 0},
    {0.99, -4, -3, -4},
};

TEST(Random, DrawFormulas) {
    for (const DrawCase& c : kDraws) {
        ScriptedRandom random({c.r, c.r}, 0.0);
        chat::SetRandomSource(&random);
        EXPECT_EQ(chat::DrawOneTo(c.n), c.oneTo) << c.r << " " << c.n;
        EXPECT_EQ(chat::DrawBelow(c.n), c.below) << c.r << " " << c.n;
        chat::SetRandomSource(nullptr);
    }
}

TEST(Random, ReseedWithinOneClockReadingDoesNotRepeatADraw) {
    chat::SetRandomSource(nullptr);
    chat::ResetRandom();
    std::set<double> seen;
    for (int i = 0; i < 50; ++i) {
        chat::Random().Seed(50700.25);
        const double value = chat::Random().Next();
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        EXPECT_TRUE(seen.insert(value).second) << "draw repeated after re-seed " << i;
    }
}

TEST(Random, DrawsFromOneToTenComeOutAboutEquallyOften) {
    chat::SetRandomSource(nullptr);
    chat::ResetRandom();
    std::array<int, 11> counts{};
    for (int i = 0; i < 10000; ++i) {
        chat::Random().Seed(50700.0 + i * 0.001);
        const int32_t n = chat::DrawOneTo(10);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 10);
        ++counts[size_t(n)];
    }
    for (int n = 1; n <= 10; ++n) {
        EXPECT_GT(counts[size_t(n)], 850) << n;
        EXPECT_LT(counts[size_t(n)], 1150) << n;
    }
}

TEST(Random, ReseedTakesTheTimeOfDayWithItsFraction) {
    chattest::ChatBench bench;   // the clock stands at 14:05:00
    bench.KeyAt(0, 0);
    chat::Reseed();
    ASSERT_EQ(bench.random.Seeds().size(), 1u);
    EXPECT_DOUBLE_EQ(bench.random.Seeds()[0], 14 * 3600 + 5 * 60);
}

}  // namespace
