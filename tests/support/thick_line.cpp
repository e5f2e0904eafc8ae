// Thick line drawing: Bresenham's all-octant error-term walk taken one point at a time, with a
// square brush painted at every point; only stretches of the walk that paint nothing are passed
// over, each by a short argument written beside it.
#include "support/thick_line.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "support/canvas.h"

namespace ostrel::test {
namespace {

__extension__ typedef __int128 Wide;

// Adds 0.5 and truncates toward zero (-1.2 gives 0, -1.6 gives -1). False for a value that is
// not finite or whose result leaves the signed 32-bit range.
bool round_end_point(double value, std::int64_t* pixel) {
    if (!std::isfinite(value)) return false;
    const double rounded = std::trunc(value + 0.5);
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return false;
    *pixel = static_cast<std::int64_t>(rounded);
    return true;
}

// The walk from (x0, y0) to (x1, y1) in the textbook form: dx = |x1 − x0|, dy = −|y1 − y0|,
// err = dx + dy at the start; at each point e2 = 2·err, x moves when e2 ≥ dy (err += dy), y
// moves when e2 ≤ dx (err += dx), until the end point is reached. Every value fits 64 bits:
// |dx| and |dy| are below 2^32 and err stays between −2^34 and 2^34.
struct Walk {
    std::int64_t x0, y0, x1, y1;
    std::int64_t dx, dy, sx, sy;
    std::int64_t x, y, err;

    Walk(std::int64_t from_x, std::int64_t from_y, std::int64_t to_x, std::int64_t to_y)
        : x0(from_x), y0(from_y), x1(to_x), y1(to_y),
          dx(to_x > from_x ? to_x - from_x : from_x - to_x),
          dy(-(to_y > from_y ? to_y - from_y : from_y - to_y)),
          sx(from_x < to_x ? 1 : -1), sy(from_y < to_y ? 1 : -1),
          x(from_x), y(from_y), err(dx + dy) {}

    bool at_end() const { return x == x1 && y == y1; }

    void step() {
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }

    // The walk's point after k steps, 0 ≤ k ≤ max(dx, −dy), with its error term.
    //
    // Why this is the point the steps reach. Write a = dx, b = −dy. Neither coordinate ever
    // moves back, and each x step adds −b to err and each y step adds a, so at the point whose
    // offsets from the start are (i, j), err = a − b − i·b + j·a.
    // If a ≥ b (and a > 0), at every point a − 2b < 2·err ≤ 3a − 2b, and x moves at every step:
    // the start has 2·err = 2a − 2b; from 2·err in (a − 2b, a] both move, 2·err grows by
    // 2a − 2b and lands in (3a − 4b, 3a − 2b]; from (a, 3a − 2b] x alone moves and 2·err lands
    // in (a − 2b, 3a − 4b]; both lie in the window because a ≥ b; and x moves as 2·err > a − 2b
    // ≥ −b. So step k is in column i = k, and its row j is the one with
    // −a < 2·(j·a − k·b) ≤ a (moving one row changes that by 2a): j = floor((2kb + a) / 2a).
    // If b > a, in the same way 2a − 3b ≤ 2·err < 2a − b at every point and y moves at every
    // step (from [−b, 2a − b) both move, from [2a − 3b, −b) y alone), so step k is in row j = k
    // and column i = floor((2ka + b) / 2b).
    void jump_to_step(std::int64_t k) {
        const Wide a = dx, b = -dy;
        Wide i = 0, j = 0;
        if (a >= b) {
            i = k;
            j = a == 0 ? 0 : (2 * k * b + a) / (2 * a);  // a = 0: the walk is one point
        } else {
            j = k;
            i = (2 * k * a + b) / (2 * b);
        }
        x = x0 + sx * static_cast<std::int64_t>(i);
        y = y0 + sy * static_cast<std::int64_t>(j);
        err = static_cast<std::int64_t>(a - b - i * b + j * a);
    }
};

// The canvas widened on every side by the brush radius: the points whose square reaches the
// canvas.
struct Reach {
    std::int64_t left, right, top, bottom;

    bool holds(std::int64_t x, std::int64_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    // Whether no point of the box spanned by (xa, ya) and (xb, yb) lies within reach.
    bool misses_box(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb) const {
        return (xa < xb ? xb : xa) < left || (xa < xb ? xa : xb) > right ||
               (ya < yb ? yb : ya) < top || (ya < yb ? ya : yb) > bottom;
    }
};

// The first step of the walk whose point is within reach, or -1 when none is.
//
// Neither coordinate moves back along the walk, so "the point has yet to come within reach
// along x or along y" (x on the start's side of [left, right], or y of [top, bottom]) holds for
// the steps before some step and fails from it on; a point for which it fails is within reach
// or is past it for good. A binary search over the steps finds that step with the point after
// k steps that Walk::jump_to_step gives.
std::int64_t first_step_within_reach(Walk walk, const Reach& reach) {
    const auto before = [&](std::int64_t k) {
        walk.jump_to_step(k);
        const bool x_before = walk.sx > 0 ? walk.x < reach.left : walk.x > reach.right;
        const bool y_before = walk.sy > 0 ? walk.y < reach.top : walk.y > reach.bottom;
        return x_before || y_before;
    };
    const std::int64_t steps = walk.dx > -walk.dy ? walk.dx : -walk.dy;
    if (before(steps)) return -1;
    std::int64_t lo = 0, hi = steps;  // the step sought lies in [lo, hi]
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (before(mid)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    walk.jump_to_step(lo);
    return reach.holds(walk.x, walk.y) ? lo : -1;
}

// Paints the (2r + 1)-pixel square around (x, y), clipped to the canvas. Returns whether the
// square covers the whole canvas.
bool paint_square(std::uint8_t* pixels, int width, int height, std::int64_t x, std::int64_t y,
                  std::int64_t r, const std::uint8_t color[kBytesPerPixel]) {
    const std::int64_t left = x - r < 0 ? 0 : x - r;
    const std::int64_t right = x + r > width - 1 ? width - 1 : x + r;
    const std::int64_t top = y - r < 0 ? 0 : y - r;
    const std::int64_t bottom = y + r > height - 1 ? height - 1 : y + r;
    for (std::int64_t row = top; row <= bottom; ++row) {
        std::uint8_t* line = pixels + static_cast<std::size_t>(row) * width * kBytesPerPixel;
        for (std::int64_t col = left; col <= right; ++col) {
            std::memcpy(line + static_cast<std::size_t>(col) * kBytesPerPixel, color,
                        kBytesPerPixel);
        }
    }
    return left == 0 && top == 0 && right == width - 1 && bottom == height - 1;
}

}  // namespace

void draw_thick_line(std::uint8_t* pixels, int width, int height, double x0, double y0,
                     double x1, double y1, const WireframeStyle& style) {
    const std::int64_t r = style.radius;
    std::int64_t from_x = 0, from_y = 0, to_x = 0, to_y = 0;
    if (r < 0 || width <= 0 || height <= 0 || !round_end_point(x0, &from_x) ||
        !round_end_point(y0, &from_y) || !round_end_point(x1, &to_x) ||
        !round_end_point(y1, &to_y)) {
        return;
    }
    const std::uint8_t color[kBytesPerPixel] = {
        static_cast<std::uint8_t>(style.color >> 16),
        static_cast<std::uint8_t>(style.color >> 8),
        static_cast<std::uint8_t>(style.color), 255};
    const Reach reach{-r, width - 1 + r, -r, height - 1 + r};
    Walk walk(from_x, from_y, to_x, to_y);

    // Every point before the first one within reach paints nothing: start there.
    const std::int64_t first = first_step_within_reach(walk, reach);
    if (first < 0) return;
    walk.jump_to_step(first);
    for (;;) {
        // Every later point lies in the box of this point and the end point, as neither
        // coordinate moves back: once that box is out of reach, nothing more can be painted.
        if (reach.misses_box(walk.x, walk.y, walk.x1, walk.y1)) return;
        if (reach.holds(walk.x, walk.y)) {
            // Every square paints the same four bytes: once one has covered the canvas, no
            // later square can change a pixel.
            if (paint_square(pixels, width, height, walk.x, walk.y, r, color)) return;
        }
        if (walk.at_end()) return;
        walk.step();
    }
}

}  // namespace ostrel::test
