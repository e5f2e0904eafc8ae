// Measures of a mesh image's triangles that need their 3D areas: texel density and the colour
// of a face's area distortion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// The absolute area, in UV units squared, of triangle t of a uv array (6 doubles a triangle).
double uv_area(const double* uv, std::size_t t);

// Texel density in pixels per 3D unit: sqrt(sum |A_uv| * width * height / sum A_3d) over the
// triangles whose 3D area is positive and whose UV area is finite (uv: 6 doubles a triangle;
// area3d: one a triangle; count triangles, of which only those `only` lists when it is not
// null). Returns a negative number when that 3D area sum is 0 (print "n/a").
double texel_density(const double* uv, const double* area3d, std::size_t count,
                     const std::vector<std::uint32_t>* only, int width, int height);

// "texel density D px/unit" with D to four significant figures in plain decimals ("512.3",
// "0.01234", "20480"), or "texel density n/a" for a negative D.
std::string format_texel_density(double density);

// The colour (0xRRGGBB) of a face by its area distortion r = (|A_uv| / uv_total) /
// (A_3d / area3d_total): x = clamp(log2 r, -1, 1); blue 0000FF at -1, white at 0, red FF0000 at
// +1, each channel linear between (x < 0: R = G = floor(255 (1 + x)), B = 255; x >= 0: R = 255,
// G = B = floor(255 (1 - x))). A face without UV or 3D area, or totals that are not positive
// and finite, takes fallback.
std::uint32_t stretch_colour(double uv_area, double uv_total, double area3d,
                             double area3d_total, std::uint32_t fallback);

}  // namespace ostrel
