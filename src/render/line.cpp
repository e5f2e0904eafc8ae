// Thick line drawing: Bresenham's all-octant error-term walk with a square brush per point.
#include "render/line.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/canvas/canvas.h"
#include "settings/render_settings.h"

namespace ostrel {
namespace {

// Adds 0.5 and truncates toward zero: rounding with halves going up for values of -0.5 and
// above; below that, truncation moves the sum up toward zero (-1.2 gives 0, -1.6 gives -1).
// Fails for values that are not finite or whose result leaves the signed 32-bit range.
bool round_end_point(double value, std::int64_t* result) {
    const double shifted = value + 0.5;
    // The comparisons are false for NaN; infinities fall outside the bounds.
    if (!(shifted > -2147483649.0 && shifted < 2147483648.0)) return false;
    *result = static_cast<std::int64_t>(shifted);
    return true;
}

// Paints the part of the rectangle [x_first, x_last] × [y_first, y_last] that lies inside the
// canvas. Returns true when that part is the whole canvas.
bool paint_rect(std::uint8_t* pixels, int width, int height, std::int64_t x_first,
                std::int64_t x_last, std::int64_t y_first, std::int64_t y_last,
                const std::uint8_t color[kBytesPerPixel]) {
    const std::int64_t row_first = std::max<std::int64_t>(y_first, 0);
    const std::int64_t row_last = std::min<std::int64_t>(y_last, height - 1);
    const std::int64_t col_first = std::max<std::int64_t>(x_first, 0);
    const std::int64_t col_last = std::min<std::int64_t>(x_last, width - 1);
    if (row_first > row_last || col_first > col_last) return false;

    const auto stride = static_cast<std::size_t>(width) * kBytesPerPixel;
    const auto span = static_cast<std::size_t>(col_last - col_first + 1);
    std::uint8_t* row = pixels + static_cast<std::size_t>(row_first) * stride +
                        static_cast<std::size_t>(col_first) * kBytesPerPixel;
    for (std::int64_t y = row_first; y <= row_last; ++y, row += stride) {
        for (std::size_t i = 0; i < span; ++i) {
            std::memcpy(row + i * kBytesPerPixel, color, kBytesPerPixel);
        }
    }
    return row_first == 0 && row_last == height - 1 && col_first == 0 && col_last == width - 1;
}

}  // namespace

std::int64_t brush_radius(int supersample, double line_width) {
    const double radius = static_cast<double>(supersample) * line_width * 0.5 + 0.5;
    if (std::isnan(radius)) return -1;
    const auto limit = static_cast<double>(kMaxBrushRadius);
    if (radius >= limit) return kMaxBrushRadius;
    if (radius <= -limit) return -kMaxBrushRadius;
    return static_cast<std::int64_t>(radius);  // truncation toward zero
}

void draw_thick_line(std::uint8_t* pixels, int width, int height,
                     double x0, double y0, double x1, double y1) {
    const RenderSettings& settings = render_settings();
    const std::int64_t r = brush_radius(settings.supersample, settings.line_width);
    if (r < 0) return;

    std::int64_t ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;
    if (!round_end_point(x0, &ex0) || !round_end_point(y0, &ey0) ||
        !round_end_point(x1, &ex1) || !round_end_point(y1, &ey1)) {
        return;
    }

    // A segment whose brushed bounding box misses the canvas paints nothing.
    if (std::min(ex0, ex1) - r > width - 1 || std::max(ex0, ex1) + r < 0 ||
        std::min(ey0, ey1) - r > height - 1 || std::max(ey0, ey1) + r < 0) {
        return;
    }

    const std::uint8_t color[kBytesPerPixel] = {
        static_cast<std::uint8_t>(settings.line_color >> 16),
        static_cast<std::uint8_t>(settings.line_color >> 8),
        static_cast<std::uint8_t>(settings.line_color), 255};

    // The walk: 64-bit so that twice the error term cannot overflow for any 32-bit end points.
    const std::int64_t dx = ex1 > ex0 ? ex1 - ex0 : ex0 - ex1;
    const std::int64_t dy = -(ey1 > ey0 ? ey1 - ey0 : ey0 - ey1);
    const std::int64_t sx = ex0 < ex1 ? 1 : -1;
    const std::int64_t sy = ey0 < ey1 ? 1 : -1;
    std::int64_t err = dx + dy;
    std::int64_t x = ex0;
    std::int64_t y = ey0;
    // The first point paints its whole brush square. Each later point paints only the column
    // and the row by which its square reaches beyond the previous one: the rest already holds
    // this very colour, so the image is the same as repainting every square in full, at O(r)
    // rather than O(r²) per point.
    if (paint_rect(pixels, width, height, x - r, x + r, y - r, y + r, color)) {
        return;  // the brush covers the canvas: later points cannot change a pixel
    }
    while (x != ex1 || y != ey1) {
        const std::int64_t e2 = 2 * err;  // from err before either update of this pass
        const bool step_x = e2 >= dy;
        const bool step_y = e2 <= dx;
        if (step_x) {
            err += dy;
            x += sx;
        }
        if (step_y) {
            err += dx;
            y += sy;
        }
        // x and y never move against sx and sy: once a point's brush lies beyond the canvas in
        // the direction of travel, so do the brushes of all later points.
        if (sx > 0 ? x - r > width - 1 : x + r < 0) return;
        if (sy > 0 ? y - r > height - 1 : y + r < 0) return;
        if (step_x) {
            const std::int64_t column = x + sx * r;
            paint_rect(pixels, width, height, column, column, y - r, y + r, color);
        }
        if (step_y) {
            const std::int64_t row = y + sy * r;
            paint_rect(pixels, width, height, x - r, x + r, row, row, color);
        }
    }
}

}  // namespace ostrel
