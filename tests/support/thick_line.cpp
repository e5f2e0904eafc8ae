// Thick line drawing: Bresenham's all-octant error-term walk with a square brush per point,
// painted row by row from the walk's closed form (render/segment.h).
#include "support/thick_line.h"

#include <cstddef>
#include <cstring>

#include "render/segment.h"
#include "support/canvas.h"

namespace ostrel::test {
namespace {

void fill_pixels(std::uint8_t* first, std::size_t count, const std::uint8_t color[kBytesPerPixel]) {
    for (std::size_t i = 0; i < count; ++i) std::memcpy(first + i * kBytesPerPixel, color, 4);
}

}  // namespace

void draw_thick_line(std::uint8_t* pixels, int width, int height, double x0, double y0,
                     double x1, double y1, const WireframeStyle& style) {
    Segment segment;
    if (!make_segment(x0, y0, x1, y1, style.radius, &segment)) {
        return;
    }
    std::int64_t row_first = 0, row_last = 0;
    if (!segment_rows(segment, width, height, &row_first, &row_last)) return;

    const std::uint8_t color[kBytesPerPixel] = {
        static_cast<std::uint8_t>(style.color >> 16),
        static_cast<std::uint8_t>(style.color >> 8),
        static_cast<std::uint8_t>(style.color), 255};
    const auto stride = static_cast<std::size_t>(width) * kBytesPerPixel;
    // Every pixel the walk's squares cover gets the same four bytes, so painting the union of
    // the squares row by row gives the image of repainting every square at every point.
    for_each_span(segment, width, row_first, row_last, [&](int row, int first, int last) {
        fill_pixels(pixels + static_cast<std::size_t>(row) * stride +
                        static_cast<std::size_t>(first) * kBytesPerPixel,
                    static_cast<std::size_t>(last - first + 1), color);
    });
}

}  // namespace ostrel::test
