// The general reduction of a whole supersampled canvas, for comparing with the band renderer.
#pragma once

#include <cstdint>

#include "support/canvas.h"

namespace ostrel::test {

// True for the factors the reduction handles: 1, 2 and 4.
bool reduction_factor_supported(int factor);

// Reduces a width × height block (stride width × 4 bytes, only read) by factor: output pixel
// (ox, oy) is the tent-weighted average of the factor × factor input block whose top-left pixel
// is (ox·factor, oy·factor), each of the four bytes averaged on its own and truncated toward
// zero. Colour is not divided by alpha: partly covered pixels come out darker as well as more
// transparent. The result equals the same average computed in double precision.
//
// The result is a new zero-filled (width / factor) × (height / factor) block that the caller
// owns; input columns and rows beyond the last whole block are never read. Returns null, with
// errno set to ENOMEM, when the block cannot be allocated, or EINVAL when the factor is not
// supported.
PixelBuffer downsample_canvas(const std::uint8_t* pixels, int width, int height, int factor);

}  // namespace ostrel::test
