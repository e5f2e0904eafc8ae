// Texel density and the area distortion colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "plan/mesh_measures.h"

namespace ostrel {
namespace {

TEST(MeshMeasures, UvAreaIsAbsolute) {
    const std::vector<double> uv = {0, 0, 1, 0, 0, 1,   // counter-clockwise, 0.5
                                    0, 0, 0, 0.5, 0.5, 0};  // clockwise, 0.125
    EXPECT_EQ(uv_area(uv.data(), 0), 0.5);
    EXPECT_EQ(uv_area(uv.data(), 1), 0.125);
}

TEST(MeshMeasures, TexelDensitySkipsFacesWithout3dArea) {
    // Two triangles of UV area 1/8 each on 3D area 2 each; a third with UV area but no 3D area
    // does not count.
    const std::vector<double> uv = {0, 0, 0.5, 0, 0, 0.5,  0.5, 0.5, 0, 0.5, 0.5, 0,
                                    0, 0, 1,   0, 0, 1};
    const std::vector<double> area3d = {2, 2, 0};
    // sqrt(0.25 * 1024 * 512 / 4)
    EXPECT_DOUBLE_EQ(texel_density(uv.data(), area3d.data(), 3, nullptr, 1024, 512),
                     std::sqrt(0.25 * 1024 * 512 / 4));
    EXPECT_LT(texel_density(uv.data(), area3d.data() + 2, 1, nullptr, 1024, 512), 0.0);
}

TEST(MeshMeasures, StretchColours) {
    const std::uint32_t kFallback = 0x808080;
    const struct {
        double uv, uv_total, area, area_total;
        std::uint32_t colour;
    } kCases[] = {
        {1, 4, 1, 4, 0xFFFFFF},   // r = 1: white
        {2, 4, 1, 4, 0xFF0000},   // r = 2: red
        {8, 16, 1, 16, 0xFF0000},  // r = 8: clamped to red
        {1, 4, 2, 4, 0x0000FF},   // r = 1/2: blue
        {1, 64, 1, 4, 0x0000FF},  // r = 1/16: clamped
        // r = sqrt(2): x = 1/2, G = B = floor(127.5) = 127
        {std::sqrt(2.0), 1, 1, 1, 0xFF7F7F},
        // r = 2^-0.5: x = -1/2, R = G = 127
        {1, 1, std::sqrt(2.0), 1, 0x7F7FFF},
        {0, 4, 1, 4, kFallback},   // no UV area
        {1, 4, 0, 4, kFallback},   // no 3D area
        {1, 0, 1, 4, kFallback},   // totals that make no ratio
        {1, 4, 1, 0, kFallback},
        {NAN, 4, 1, 4, kFallback},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(stretch_colour(c.uv, c.uv_total, c.area, c.area_total, kFallback), c.colour)
            << c.uv << " " << c.uv_total << " " << c.area << " " << c.area_total;
    }
}

}  // namespace
}  // namespace ostrel
