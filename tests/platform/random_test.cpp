// The random source: ranges and repeatability by seed.
#include <gtest/gtest.h>

#include "platform/random.h"

TEST(Random, IntegerRangeIsHalfOpenAndRealRangeClosed) {
    rd::Random::seed(11);
    int seen[5] = {};
    for (int i = 0; i < 5000; ++i) {
        int v = rd::Random::range(0, 5);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5);
        ++seen[v];
        float f = rd::Random::range(-0.5f, 0.0f);
        ASSERT_GE(f, -0.5f);
        ASSERT_LE(f, 0.0f);
    }
    // 5000 draws over five values average 1000 each, so the floor of 800 leaves room for chance,
    // and the fixed seed makes every run count the same.
    for (int n : seen) EXPECT_GT(n, 800);
    // [3, 3) holds no integer, yet equal bounds must give back that bound.
    EXPECT_EQ(rd::Random::range(3, 3), 3);
    EXPECT_EQ(rd::Random::range(2.0f, 2.0f), 2.0f);
}

TEST(Random, SameSeedSameSequence) {
    auto draw = [] {
        std::vector<int> v;
        for (int i = 0; i < 50; ++i) v.push_back(rd::Random::range(0, 1000));
        return v;
    };
    rd::Random::seed(99);
    auto a = draw();
    // Without this reseed the second draw would carry on after the first fifty values.
    rd::Random::seed(99);
    EXPECT_EQ(draw(), a);
    rd::Random::seed(100);
    EXPECT_NE(draw(), a);
}
