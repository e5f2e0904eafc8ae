// Segment set-up for the closed-form Bresenham walk: end point rounding, brushed bounds, and
// the exact integer sequences that give each walk row's run of points.
#include "render/segment.h"

#include <algorithm>

namespace ostrel {
namespace {

__extension__ typedef __int128 Wide;

// floor(numerator / divisor) and the remainder in [0, divisor), for divisor > 0.
template <typename Int>
void floor_divide(Int numerator, std::int64_t divisor, std::int64_t* quotient,
                  std::int64_t* remainder) {
    Int q = numerator / divisor;
    Int m = numerator % divisor;
    if (m < 0) {
        m += divisor;
        --q;
    }
    *quotient = static_cast<std::int64_t>(q);
    *remainder = static_cast<std::int64_t>(m);
}

}  // namespace

// Rounding with halves going up for values of -0.5 and above; below that, truncation moves the
// sum up toward zero.
bool round_to_pixel(double value, std::int64_t* pixel) {
    const double shifted = value + 0.5;
    // The comparisons are false for NaN; infinities fall outside the bounds.
    if (!(shifted > -2147483649.0 && shifted < 2147483648.0)) return false;
    *pixel = static_cast<std::int64_t>(shifted);
    return true;
}

bool make_segment(double x0, double y0, double x1, double y1, std::int64_t radius,
                  Segment* segment) {
    if (radius < 0) return false;
    std::int64_t ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;
    if (!round_to_pixel(x0, &ex0) || !round_to_pixel(y0, &ey0) || !round_to_pixel(x1, &ex1) ||
        !round_to_pixel(y1, &ey1)) {
        return false;
    }
    segment->x0 = ex0;
    segment->y0 = ey0;
    segment->run_x = ex1 > ex0 ? ex1 - ex0 : ex0 - ex1;
    segment->run_y = ey1 > ey0 ? ey1 - ey0 : ey0 - ey1;
    segment->step_x = ex0 < ex1 ? 1 : -1;
    segment->step_y = ey0 < ey1 ? 1 : -1;
    segment->radius = radius;
    return true;
}

bool segment_rows(const Segment& s, int width, int height, std::int64_t* first,
                  std::int64_t* last) {
    const std::int64_t x_end = s.x0 + s.step_x * s.run_x;
    const std::int64_t y_end = s.y0 + s.step_y * s.run_y;
    const std::int64_t left = std::min(s.x0, x_end) - s.radius;
    const std::int64_t right = std::max(s.x0, x_end) + s.radius;
    const std::int64_t top = std::min(s.y0, y_end) - s.radius;
    const std::int64_t bottom = std::max(s.y0, y_end) + s.radius;
    if (left > width - 1 || right < 0 || top > height - 1 || bottom < 0) return false;
    *first = std::max<std::int64_t>(top, 0);
    *last = std::min<std::int64_t>(bottom, height - 1);
    return true;
}

FloorSequence::FloorSequence(std::int64_t step, std::int64_t offset, std::int64_t divisor,
                             std::int64_t start)
    : divisor_(divisor),
      whole_(step < divisor ? 0 : step / divisor),
      fraction_(step < divisor ? step : step % divisor) {
    // Steps and divisors stay below 2^34 and starts below 2^33, so 2^29 keeps the product
    // within 63 bits; beyond that the one division is done at 128 bits.
    constexpr std::int64_t kNarrow = std::int64_t{1} << 29;
    if (start >= -kNarrow && start <= kNarrow && step <= (std::int64_t{1} << 33)) {
        floor_divide(step * start + offset, divisor, &value_, &remainder_);
    } else {
        floor_divide(static_cast<Wide>(step) * start + offset, divisor, &value_, &remainder_);
    }
}

namespace {

// For the x-major walk, row j runs from C(j) to C(j + 1) − 1 with
// C(n) = ceil((2n − 1)·run_x / (2·run_y)) = floor((2·run_x·n + 2·run_y − 1 − run_x) / (2·run_y)).
// For the y-major walk, row j holds the one point floor((2·run_x·j + run_y) / (2·run_y)).
// A walk of one row (run_y = 0) runs from 0 to run_x.
FloorSequence first_sequence(const Segment& s, bool x_major, std::int64_t start) {
    if (s.run_y == 0) return FloorSequence(0, 0, 1, start);
    if (x_major) return FloorSequence(2 * s.run_x, 2 * s.run_y - 1 - s.run_x, 2 * s.run_y, start);
    return FloorSequence(2 * s.run_x, s.run_y, 2 * s.run_y, start);
}

FloorSequence last_sequence(const Segment& s, bool x_major, std::int64_t start) {
    if (s.run_y == 0) return FloorSequence(0, s.run_x, 1, start);
    if (x_major) {
        // C(j + 1) − 1 = floor((2·run_x·j + run_x − 1) / (2·run_y)); clamped to run_x by the
        // caller.
        return FloorSequence(2 * s.run_x, s.run_x - 1, 2 * s.run_y, start);
    }
    return FloorSequence(2 * s.run_x, s.run_y, 2 * s.run_y, start);
}

}  // namespace

WalkRuns::WalkRuns(const Segment& segment, std::int64_t start_row_for_first,
                   std::int64_t start_row_for_last)
    : run_x_(segment.run_x),
      first_(first_sequence(segment, segment.run_x > segment.run_y, start_row_for_first)),
      last_(last_sequence(segment, segment.run_x > segment.run_y, start_row_for_last)) {}


}  // namespace ostrel
