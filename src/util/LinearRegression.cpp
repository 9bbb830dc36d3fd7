#include "util/LinearRegression.h"

RegressionLine LinearRegression(std::span<const RegressionPoint> points) {
    long double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const RegressionPoint& p : points) {
        const long double x = p.x, y = p.y;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    const auto m = static_cast<long double>(points.size());
    // Equal x would divide by zero; equal y give the flat line through 0 the tilt display relies on.
    if (sx * sx == m * sxx || sy * sy == m * syy) return {};
    const long double slope = (m * sxy - sy * sx) / (m * sxx - sx * sx);
    const long double intercept = (sy - slope * sx) / m;
    return {static_cast<double>(slope), static_cast<double>(intercept)};
}
