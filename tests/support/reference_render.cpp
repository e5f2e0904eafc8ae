// The whole-canvas reference rendering and the band rendering, each collected into one image.
#include "support/reference_render.h"

#include <cstring>

#include "render/band_renderer.h"
#include "support/canvas.h"
#include "support/downsample.h"
#include "support/thick_line.h"

namespace ostrel::test {

std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv, int texture_size,
                                              const RenderSettings& settings) {
    const int factor = settings.supersample;
    const WireframeStyle style = wireframe_style(settings);
    const int side = texture_size * factor;
    PixelBuffer canvas = allocate_pixels(side, side);
    if (!canvas) return {};
    const double scale = side - 1.0;
    for (std::size_t t = 0; t + 6 <= uv.size(); t += 6) {
        const double ax = uv[t] * scale, ay = uv[t + 1] * scale;
        const double bx = uv[t + 2] * scale, by = uv[t + 3] * scale;
        const double cx = uv[t + 4] * scale, cy = uv[t + 5] * scale;
        draw_thick_line(canvas.get(), side, side, ax, ay, bx, by, style);
        draw_thick_line(canvas.get(), side, side, bx, by, cx, cy, style);
        draw_thick_line(canvas.get(), side, side, cx, cy, ax, ay, style);
    }
    if (factor > 1) canvas = downsample_canvas(canvas.get(), side, side, factor);
    if (!canvas) return {};
    const auto bytes = static_cast<std::size_t>(texture_size) * texture_size * kBytesPerPixel;
    return std::vector<std::uint8_t>(canvas.get(), canvas.get() + bytes);
}

std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv, int texture_size,
                                          const RenderSettings& settings, int band_rows,
                                          Lookahead lookahead) {
    DrawAhead rows(WireframeRenderer(uv.data(), uv.size() / 6, texture_size,
                                     wireframe_style(settings), band_rows),
                   lookahead);
    const std::size_t stride = static_cast<std::size_t>(texture_size) * kBytesPerPixel;
    std::vector<std::uint8_t> image(stride * static_cast<std::size_t>(texture_size));
    for (int y = 0; y < texture_size; ++y) {
        std::memcpy(image.data() + static_cast<std::size_t>(y) * stride, rows.next_row(), stride);
    }
    return image;
}

}  // namespace ostrel::test
