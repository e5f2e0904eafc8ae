// The general reduction of a whole supersampled canvas, for comparing with the band renderer.
#pragma once

#include <cstdint>

#include "support/canvas.h"

namespace ostrel::test {

// True for the factors the reduction handles: 1, 2 and 4.
bool reduction_factor_supported(int factor);

// Reduces a width × height block (stride width × 4 bytes, only read) by factor: output pixel
// (ox, oy) comes from the factor × factor input block whose top-left pixel is
// (ox·factor, oy·factor), with tent weights w: alpha floor(Σ w·a / Σ w); (0, 0, 0, 0) when that
// is 0; otherwise each colour byte floor(Σ w·a·c / Σ w·a), the colour of what was drawn.
//
// The result is a new zero-filled (width / factor) × (height / factor) block that the caller
// owns; input columns and rows beyond the last whole block are never read. Returns null, with
// errno set to ENOMEM, when the block cannot be allocated, or EINVAL when the factor is not
// supported.
PixelBuffer downsample_canvas(const std::uint8_t* pixels, int width, int height, int factor);

}  // namespace ostrel::test
