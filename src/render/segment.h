// One wireframe edge as the rows of pixels it paints: the Bresenham walk between its rounded end
// points, widened by a square brush, in closed form so that any row can be reached directly.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ostrel {

// A segment ready to be painted: its rounded start point, the walk's extents and directions,
// and the brush radius. Made by make_segment.
//
// The walk is the all-octant error-term form of Bresenham's algorithm from (x0, y0) towards
// (x0 + step_x·run_x, y0 + step_y·run_y). Every point it visits is (x0 + step_x·i,
// y0 + step_y·j) for an offset (i, j) with 0 ≤ i ≤ run_x and 0 ≤ j ≤ run_y, and because the
// error term at a point depends only on its offset, the points of any one row j form one run
// of offsets i that can be computed without walking there:
//   run_x > run_y: i from ceil((2j − 1)·run_x / (2·run_y)) to ceil((2j + 1)·run_x / (2·run_y)) − 1,
//                  clamped to [0, run_x] (a single run 0 … run_x when run_y is 0);
//   otherwise:     the one point i = floor((2j·run_x + run_y) / (2·run_y)).
// The brush paints a (2r + 1)-pixel square at every point. Offsets only grow along the walk,
// so the union of the squares in any one row is one span: from the first point of the walk's
// row j − r (or its first row) minus r, to the last point of row j + r (or its last row) plus r.
struct Segment {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t run_x = 0;  // |X1 − X0|
    std::int64_t run_y = 0;  // |Y1 − Y0|
    std::int64_t step_x = 1;  // +1 when X0 < X1, otherwise −1
    std::int64_t step_y = 1;  // +1 when Y0 < Y1, otherwise −1
    std::int64_t radius = 0;
};

// Rounds a canvas coordinate to a pixel as the walk does: adds 0.5 and truncates toward zero
// (-1.2 gives 0, -1.6 gives -1). Fails for values that are not finite or whose result leaves
// the signed 32-bit range. Inline, as the set-up below: every edge of every band goes through
// them.
inline bool round_to_pixel(double value, std::int64_t* pixel) {
    const double shifted = value + 0.5;
    // The comparisons are false for NaN; infinities fall outside the bounds.
    if (!(shifted > -2147483649.0 && shifted < 2147483648.0)) return false;
    *pixel = static_cast<std::int64_t>(shifted);
    return true;
}

// Rounds each end point by adding 0.5 and truncating toward zero (-1.2 gives 0, -1.6 gives -1)
// and sets up the walk with brush radius `radius`. Returns false, making nothing, when the
// radius is negative or an end point is not finite or rounds outside the signed 32-bit range:
// such a segment is not drawn at all.
inline bool make_segment(double x0, double y0, double x1, double y1, std::int64_t radius,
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

// The canvas rows [*first, *last] that the segment's brushed bounding box covers on a
// width × height canvas. Returns false when that box misses the canvas altogether.
inline bool segment_rows(const Segment& s, int width, int height, std::int64_t* first,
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

// floor((step·n + offset) / divisor) for n = start, start + 1, …, one division at the start and
// none afterwards. step ≥ 0 and divisor > 0; step·n + offset may exceed 64 bits.
class FloorSequence {
public:
    FloorSequence(std::int64_t step, std::int64_t offset, std::int64_t divisor, std::int64_t start);
    std::int64_t value() const { return value_; }
    void advance() {
        value_ += whole_;
        remainder_ += fraction_;
        if (remainder_ >= divisor_) {
            remainder_ -= divisor_;
            ++value_;
        }
    }

private:
    std::int64_t divisor_;
    std::int64_t whole_;     // step / divisor
    std::int64_t fraction_;  // step % divisor
    std::int64_t value_ = 0;
    std::int64_t remainder_ = 0;  // in [0, divisor)
};

// The runs of the segment's walk rows as offsets: first(j) and last(j) for j = start, start+1, ….
class WalkRuns {
public:
    WalkRuns(const Segment& segment, std::int64_t start_row_for_first,
             std::int64_t start_row_for_last);
    // The lowest offset i in the current "first" row.
    std::int64_t first() const {
        const std::int64_t i = first_.value();
        return i < 0 ? 0 : i;
    }
    // The highest offset i in the current "last" row.
    std::int64_t last() const {
        const std::int64_t i = last_.value();
        return i > run_x_ ? run_x_ : i;
    }
    void advance_first() { first_.advance(); }
    void advance_last() { last_.advance(); }

private:
    std::int64_t run_x_;
    FloorSequence first_;
    FloorSequence last_;
};

// The span of canvas columns that the brushed segment paints in each canvas row from row_first
// to row_last (both inside the canvas), clipped to [0, width − 1]: paint(row, first_column,
// last_column) is called once per row with a non-empty span, in no particular row order.
template <typename Paint>
void for_each_span(const Segment& s, int width, std::int64_t row_first, std::int64_t row_last,
                   Paint&& paint) {
    const std::int64_t r = s.radius;
    // Canvas rows as walk rows j: row = y0 + step_y·j.
    std::int64_t j_first = s.step_y > 0 ? row_first - s.y0 : s.y0 - row_last;
    std::int64_t j_last = s.step_y > 0 ? row_last - s.y0 : s.y0 - row_first;
    if (j_first < -r) j_first = -r;
    if (j_last > s.run_y + r) j_last = s.run_y + r;
    if (j_first > j_last) return;

    // The canvas's columns as walk offsets: column = x0 + step_x·i.
    const std::int64_t i_min = s.step_x > 0 ? -s.x0 : s.x0 - (width - 1);
    const std::int64_t i_max = s.step_x > 0 ? width - 1 - s.x0 : s.x0;
    const auto walk_row_below = [&](std::int64_t j) { return j - r < 0 ? 0 : j - r; };
    const auto walk_row_above = [&](std::int64_t j) { return j + r > s.run_y ? s.run_y : j + r; };

    WalkRuns runs(s, walk_row_below(j_first), walk_row_above(j_first));
    // The span only moves towards higher offsets as j grows: if it ends left of the canvas in
    // the last row, or starts right of it in the first, no row in between reaches the canvas.
    // (Not worth asking when the whole brushed segment lies within the canvas's columns.)
    if (-r < i_min || s.run_x + r > i_max) {
        const WalkRuns last_row(s, walk_row_below(j_last), walk_row_above(j_last));
        if (last_row.last() + r < i_min || runs.first() - r > i_max) return;
    }
    for (std::int64_t j = j_first;; ++j) {
        std::int64_t lo = runs.first() - r;
        std::int64_t hi = runs.last() + r;
        if (lo < i_min) lo = i_min;
        if (hi > i_max) hi = i_max;
        if (lo <= hi) {
            const std::int64_t row = s.y0 + s.step_y * j;
            const std::int64_t c0 = s.step_x > 0 ? s.x0 + lo : s.x0 - hi;
            const std::int64_t c1 = s.step_x > 0 ? s.x0 + hi : s.x0 - lo;
            paint(static_cast<int>(row), static_cast<int>(c0), static_cast<int>(c1));
        }
        if (j == j_last) return;
        if (j - r >= 0) runs.advance_first();
        if (j + r < s.run_y) runs.advance_last();
    }
}

}  // namespace ostrel
