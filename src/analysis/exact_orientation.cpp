// Exact orientation: a floating-point filter with a proven error bound, then the determinant's
// six products summed exactly as a floating-point expansion (FMA two-product, Grow-Expansion).
#include "analysis/exact_orientation.h"

#include <algorithm>
#include <cmath>

namespace ostrel {
namespace {

// |det − computed det| ≤ kFilterBound × (|left| + |right|) when nothing over- or underflows.
constexpr double kEpsilon = 0x1p-53;
constexpr double kFilterBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;

// s + e = a + b exactly.
void two_sum(double a, double b, double* s, double* e) {
    *s = a + b;
    const double b_virtual = *s - a;
    const double a_virtual = *s - b_virtual;
    *e = (a - a_virtual) + (b - b_virtual);
}

// Sign of ax·by − ax·cy + bx·cy − bx·ay + cx·ay − cx·by, the expanded determinant, from the
// exact products (p + e = x·y via fma) added one by one into a non-overlapping expansion whose
// largest nonzero component carries the sign of the whole.
int exact_sign(double ax, double ay, double bx, double by, double cx, double cy) {
    const double factors[6][2] = {{ax, by}, {-ax, cy}, {bx, cy}, {-bx, ay}, {cx, ay}, {-cx, by}};
    double expansion[12];
    int length = 0;
    for (const auto& f : factors) {
        const double product = f[0] * f[1];
        const double terms[2] = {product, std::fma(f[0], f[1], -product)};
        for (double q : terms) {
            // Grow-Expansion: q absorbs each component in turn, leaving the rounding errors.
            for (int i = 0; i < length; ++i) {
                double sum, error;
                two_sum(q, expansion[i], &sum, &error);
                expansion[i] = error;
                q = sum;
            }
            expansion[length++] = q;
        }
    }
    for (int i = length - 1; i >= 0; --i) {
        if (expansion[i] > 0.0) return 1;
        if (expansion[i] < 0.0) return -1;
    }
    return 0;
}

}  // namespace

int orientation(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (bx - ax) * (cy - ay);
    const double right = (by - ay) * (cx - ax);
    const double det = left - right;
    const double bound = kFilterBound * (std::fabs(left) + std::fabs(right));
    if (std::isfinite(det) && std::fabs(det) > bound && std::fabs(det) > 0x1p-900) {
        return det > 0.0 ? 1 : -1;
    }
    const double largest = std::max({std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by),
                                     std::fabs(cx), std::fabs(cy)});
    if (!std::isfinite(largest)) return 0;  // infinite or NaN (max passes NaN on or drops it)
    if (std::isnan(ax + ay + bx + by + cx + cy)) return 0;
    if (largest == 0.0) return 0;
    // Scaling by a power of two keeps the sign and, inside the range, every bit: the products
    // must neither overflow nor fall below the normal range for fma's error term to be exact.
    int scale = 0;
    if (largest > 0x1p500) scale = -600;
    if (largest < 0x1p-400) scale = 500;
    auto s = [scale](double value) { return scale == 0 ? value : std::ldexp(value, scale); };
    return exact_sign(s(ax), s(ay), s(bx), s(by), s(cx), s(cy));
}

}  // namespace ostrel
