// Texel density (square root of the UV-to-3D area ratio scaled to pixels) and the area
// distortion colour ramp (log2 of the face's share ratio, blue through white to red).
#include "mesh/mesh_measures.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

double uv_area(const double* uv, std::size_t t) {
    const double* c = uv + 6 * t;
    return 0.5 * std::abs((c[2] - c[0]) * (c[5] - c[1]) - (c[3] - c[1]) * (c[4] - c[0]));
}

double texel_density(const double* uv, const double* area3d, std::size_t count, int width,
                     int height) {
    double uv_sum = 0.0;
    double area_sum = 0.0;
    for (std::size_t t = 0; t < count; ++t) {
        if (!(area3d[t] > 0.0)) continue;
        uv_sum += uv_area(uv, t);
        area_sum += area3d[t];
    }
    if (!(area_sum > 0.0)) return -1.0;
    return std::sqrt(uv_sum * width * height / area_sum);
}

std::uint32_t stretch_colour(double uv_area, double uv_total, double area3d,
                             double area3d_total, std::uint32_t fallback) {
    const double ratio = (uv_area / uv_total) / (area3d / area3d_total);
    if (!(uv_area > 0.0) || !(area3d > 0.0) || !std::isfinite(ratio) || !(ratio > 0.0)) {
        return fallback;
    }
    const double x = std::clamp(std::log2(ratio), -1.0, 1.0);
    if (x < 0.0) {
        const auto rg = static_cast<std::uint32_t>(std::floor(255.0 * (1.0 + x)));
        return rg << 16 | rg << 8 | 0xFFu;
    }
    const auto gb = static_cast<std::uint32_t>(std::floor(255.0 * (1.0 - x)));
    return 0xFF0000u | gb << 8 | gb;
}

}  // namespace ostrel
