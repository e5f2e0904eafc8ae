// The closed-form Bresenham walk: the exact integer sequences that give each walk row's run of
// points (the end points' rounding and the brushed bounds are inline in the header).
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
