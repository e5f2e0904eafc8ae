// Reducing a supersampled canvas to the texture size with a tent-weighted block average.
#pragma once

#include <cstdint>

#include "render/canvas/canvas.h"

namespace ostrel {

// Reduces a width × height block (stride width × 4 bytes, only read) by factor (1 or more):
// output pixel (ox, oy) is the weighted average of the factor × factor input block whose
// top-left pixel is (ox·factor, oy·factor), each of the four bytes averaged on its own with the
// weight t(k) × t(j), t(i) = 1 − |(i − factor/2) / factor|, and truncated toward zero. Colour
// is not divided by alpha: partly covered pixels come out darker as well as more transparent.
//
// The result is a new zero-filled (width / factor) × (height / factor) block that the caller
// owns; input columns and rows beyond the last whole block are never read. Returns null, with
// errno set to ENOMEM, when the block cannot be allocated.
PixelBuffer downsample_canvas(const std::uint8_t* pixels, int width, int height, int factor);

}  // namespace ostrel
