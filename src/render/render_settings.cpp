// The brush radius and the renderer's style from the user's drawing options.
#include "render/render_settings.h"

#include <cmath>

namespace ostrel {

std::int64_t brush_radius(int supersample, double line_width) {
    const double radius = static_cast<double>(supersample) * line_width * 0.5 + 0.5;
    if (std::isnan(radius)) return -1;
    const auto limit = static_cast<double>(kMaxBrushRadius);
    if (radius >= limit) return kMaxBrushRadius;
    if (radius <= -limit) return -kMaxBrushRadius;
    return static_cast<std::int64_t>(radius);  // truncation toward zero
}

WireframeStyle wireframe_style(const RenderSettings& settings) {
    WireframeStyle style;
    style.color = settings.line_color;
    style.radius = brush_radius(settings.supersample, settings.line_width);
    style.factor = settings.supersample;
    return style;
}

}  // namespace ostrel
