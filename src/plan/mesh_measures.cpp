// Texel density (square root of the UV-to-3D area ratio scaled to pixels) and the area
// distortion colour ramp (log2 of the face's share ratio, blue through white to red).
#include "plan/mesh_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel {

double uv_area(const double* uv, std::size_t t) {
    const double* c = uv + 6 * t;
    return 0.5 * std::abs((c[2] - c[0]) * (c[5] - c[1]) - (c[3] - c[1]) * (c[4] - c[0]));
}

double texel_density(const double* uv, const double* area3d, std::size_t count,
                     const std::vector<std::uint32_t>* only, int width, int height) {
    double uv_sum = 0.0;
    double area_sum = 0.0;
    const auto add = [&](std::size_t t) {
        const double area = uv_area(uv, t);
        if (!(area3d[t] > 0.0) || !std::isfinite(area)) return;
        uv_sum += area;
        area_sum += area3d[t];
    };
    if (only != nullptr) {
        for (const std::uint32_t t : *only) add(t);
    } else {
        for (std::size_t t = 0; t < count; ++t) add(t);
    }
    if (!(area_sum > 0.0)) return -1.0;
    return std::sqrt(uv_sum * width * height / area_sum);
}

std::string format_texel_density(double density) {
    if (density < 0.0) return "texel density n/a";
    std::string figures = "inf";
    if (std::isfinite(density)) {
        // Decimals after the point for four significant figures; none for 1000 and above,
        // where the number is rounded to a whole multiple of the power of ten instead.
        const int magnitude = density > 0.0 ? static_cast<int>(std::floor(std::log10(density))) : 0;
        int decimals = 3 - magnitude;
        double value = density;
        if (decimals < 0) {
            const double unit = std::pow(10.0, -decimals);
            value = std::round(density / unit) * unit;
            decimals = 0;
        }
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        figures = text;
    }
    return "texel density " + figures + " px/unit";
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
