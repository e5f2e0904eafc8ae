// The brush radius, opacity bytes and the renderer's style from the user's drawing options.
#include "render/render_settings.h"

#include <cmath>

namespace ostrel {

std::int64_t brush_radius(int supersample, double line_width) {
    const double radius = static_cast<double>(supersample) * line_width * 0.5 + 0.5;
    // NaN has to be caught first: it fails both clamp comparisons below and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(radius)) return -1;
    const auto limit = static_cast<double>(kMaxBrushRadius);
    if (radius >= limit) return kMaxBrushRadius;
    if (radius <= -limit) return -kMaxBrushRadius;
    // Small negative widths still draw, because truncation brings them to 0: at supersample 1 a
    // width of -1 gives radius 0, while -3 gives -1 and draws nothing.
    return static_cast<std::int64_t>(radius);  // truncation toward zero
}

// For 3 output pixels at factor 2, (6 - 1) / 2 + 0.5 is 3, so the line is 7 samples or 3.5 pixels
// wide: the tie with 2.5 goes up.
std::int64_t pixel_brush_radius(int supersample, double pixels) {
    const double radius =
        std::floor((pixels * static_cast<double>(supersample) - 1.0) / 2.0 + 0.5);
    if (std::isnan(radius)) return -1;
    // Unlike in brush_radius, a zero or negative width ends as radius 0, a line one sample wide,
    // not as a negative radius that draws nothing.
    if (radius <= 0.0) return 0;
    const auto limit = static_cast<double>(kMaxBrushRadius);
    if (radius >= limit) return kMaxBrushRadius;
    return static_cast<std::int64_t>(radius);
}

std::uint8_t opacity_byte(double opacity) {
    if (!(opacity > 0.0)) return 0;  // NaN as well
    if (opacity >= 1.0) return 255;
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint8_t>(opacity * 255.0 + 0.5);
}

// count_coverage keeps its default of false here, as no setting supplies it.
WireframeStyle wireframe_style(const RenderSettings& settings) {
    WireframeStyle style;
    style.color = settings.line_color;
    style.radius = settings.width_in_pixels
                       ? pixel_brush_radius(settings.supersample, settings.line_width)
                       : brush_radius(settings.supersample, settings.line_width);
    style.factor = settings.supersample;
    style.line_alpha = opacity_byte(settings.line_opacity);
    style.fill = settings.fill;
    style.fill_color = settings.fill_color;
    style.fill_alpha = opacity_byte(settings.fill_opacity);
    style.overlap = settings.overlap;
    style.overlap_color = settings.overlap_color;
    // Island and distortion colours fill the faces as -fill does, each face in its own colour.
    style.fill = settings.fill || settings.islands || settings.stretch;
    style.alternate_color = settings.border_color;
    style.mark_color = settings.gap_color;
    return style;
}

}  // namespace ostrel
