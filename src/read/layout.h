// What every reader yields: the triangles to draw, as UV corners.
#pragma once

#include <string>
#include <vector>

namespace ostrel {

inline constexpr int kDefaultTextureSize = 4096;

// A layout: the texture size its file gives, and u then v for every kept corner, in file order;
// every six doubles are one triangle.
struct Layout {
    int texture_size = kDefaultTextureSize;
    std::vector<double> uv;
    // What the reader passed over, for the notes a layout earns.
    std::string size_line;          // line 2 as read, without its line break
    bool size_converted = false;    // a number was read from it
    bool size_has_more = false;     // and something other than blanks followed the number
    long long skipped_lines = 0;    // later lines, not blank, that hold no corner
    long long first_skipped = 0;    // the physical line number of the first of them
};

}  // namespace ostrel
