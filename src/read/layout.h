// What every reader yields: the triangles to draw, as UV corners.
#pragma once

#include <vector>

namespace ostrel {

inline constexpr int kDefaultTextureSize = 4096;

// A layout: the texture size its file gives, and u then v for every kept corner, in file order;
// every six doubles are one triangle.
struct Layout {
    int texture_size = kDefaultTextureSize;
    std::vector<double> uv;
};

}  // namespace ostrel
