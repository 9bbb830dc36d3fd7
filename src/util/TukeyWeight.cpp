/*
 * One weight of a Tukey window: a raised cosine rising over the first alpha * L / 2 positions, a
 * mirrored fall over the last ones, and 1 in between.
 */
#include "util/TukeyWeight.h"

#include <cmath>
#include <numbers>

double TukeyWeight(double n, double M, double alpha) {
    if (alpha < 0.01) return 1.0;
    const double L = M - 1.0;
    const double pi = std::numbers::pi;
    // Example with M = 11 and alpha = 0.5: L = 10 and the rise covers n < 2.5. n = 0 gives
    // (cos(-pi) + 1) / 2 = 0, and n = 10 on the falling side gives cos(pi), so 0 again.
    if (n < alpha * L / 2.0) return (std::cos(pi * (2.0 * n / (alpha * L) - 1.0)) + 1.0) / 2.0;
    if (n > L * (1.0 - alpha / 2.0))
        return (std::cos(pi * (2.0 * n / (alpha * L) - 2.0 / alpha + 1.0)) + 1.0) / 2.0;
    return 1.0;
}
