#pragma once

#include <span>

// A least-squares straight line y = slope * x + intercept through a set of points. The sums are
// accumulated in extended precision. When all x are equal, all y are equal or there are no points,
// slope and intercept are both 0.
struct RegressionPoint {
    double x = 0;
    double y = 0;
};

struct RegressionLine {
    double slope = 0;
    double intercept = 0;
};

RegressionLine LinearRegression(std::span<const RegressionPoint> points);
