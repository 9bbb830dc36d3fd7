#include "util/TukeyWeight.h"

#include <gtest/gtest.h>

namespace {

TEST(TukeyWeight, TapersBothEndsWithACosine) {
    const struct {
        double n;
        double M;
        double alpha;
        double weight;
    } cases[] = {
        {0, 58, 0.9, 0.0},
        {1, 58, 0.9, 0.003745605525231399},
        {10, 58, 0.9, 0.33042938830339263},
        {25, 58, 0.9, 0.9984163385805398},
        {28.5, 58, 0.9, 1.0},
        {47, 58, 0.9, 0.33042938830339297},
        {56, 58, 0.9, 0.0037456055252314546},
        {57, 58, 0.9, 0.0},
        {1, 50, 0.9, 0.005066263610029209},
        {12.25, 50, 1.0, 0.5}, // a Hann window halfway up its flank
        {3, 9, 0.5, 1.0},      // the flat middle
        {0, 58, 0.009, 1.0},   // below 0.01: rectangular
        {57, 58, 0.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TukeyWeight(c.n, c.M, c.alpha), c.weight, 1e-12)
            << c.n << " of " << c.M << ", " << c.alpha;
}

TEST(TukeyWeight, SpectrumWindowGivesEverySampleAWeight) {
    // The samples 1..N sit inside positions 0..N+1, so none of them is weighted 0.
    for (int N = 15; N <= 56; ++N)
        for (int j = 1; j <= N; ++j) {
            const double w = TukeyWeight(j, N + 2, 0.9);
            EXPECT_GT(w, 0.0) << j << " of " << N;
            EXPECT_LE(w, 1.0) << j << " of " << N;
            EXPECT_NEAR(w, TukeyWeight(N + 1 - j, N + 2, 0.9), 1e-12) << "symmetric, " << j << " of " << N;
        }
}

} // namespace
