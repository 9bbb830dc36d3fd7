#include "util/LinearRegression.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LinearRegression, FitsTheLeastSquaresLineOrGivesZeroWhenThereIsNone) {
    const struct {
        const char* what;
        std::vector<RegressionPoint> points;
        double slope;
        double intercept;
    } cases[] = {
        {"no points", {}, 0, 0},
        {"one point", {{3, 7}}, 0, 0},
        {"exact rising line", {{1, 3}, {2, 5}, {3, 7}, {4, 9}, {5, 11}}, 2, 1},
        {"exact falling line", {{0, 10}, {2, 9}, {4, 8}, {6, 7}}, -0.5, 10},
        {"scattered points", {{1, 1}, {2, 2}, {3, 2}}, 0.5, 2.0 / 3.0},
        {"all x equal", {{4, 1}, {4, 2}, {4, 9}}, 0, 0},
        // A flat envelope: no line at all, so it is drawn on 0 rather than at its level.
        {"all y equal", {{1, -20}, {2, -20}, {3, -20}}, 0, 0},
        {"signed samples", {{1, -128}, {2, -100}, {3, -60}, {4, -40}}, 30.4, -158},
    };
    for (const auto& c : cases) {
        const RegressionLine line = LinearRegression(c.points);
        EXPECT_NEAR(line.slope, c.slope, 1e-12) << c.what;
        EXPECT_NEAR(line.intercept, c.intercept, 1e-12) << c.what;
    }
}

TEST(LinearRegression, KeepsItsPrecisionFarFromTheOrigin) {
    // Large x with a small spread: the sums of squares cancel almost completely.
    std::vector<RegressionPoint> points;
    for (int i = 0; i < 56; ++i)
        points.push_back({1e6 + i, 0.25 * i - 3});
    const RegressionLine line = LinearRegression(points);
    EXPECT_NEAR(line.slope, 0.25, 1e-6);
    EXPECT_NEAR(line.slope * 1e6 + line.intercept, -3, 1e-3);
}

} // namespace
