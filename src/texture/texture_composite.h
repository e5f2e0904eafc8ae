// Laying a row of the wireframe image over a row of the texture.
#pragma once

#include <cstdint>

namespace ostrel {

// How the texture's own alpha counts.
enum class TextureAlpha {
    kIgnore,  // the texture is opaque: its alpha bytes are not read
    kKeep,    // the texture's alpha is kept: the result is the wireframe over it
};

// Composites `width` pixels of wire (straight RGBA, the wireframe image) over texture (straight
// RGBA, the resampled texture row) into out, 4 bytes a pixel, rounding half up:
// - kIgnore: c = floor((c_w·a_w + c_t·(255 − a_w)) / 255 + 1/2) per colour channel, alpha 255;
// - kKeep: D = a_w·255 + a_t·(255 − a_w), alpha floor(D / 255 + 1/2),
//   c = floor((c_w·a_w·255 + c_t·a_t·(255 − a_w)) / D + 1/2), and (0, 0, 0, 0) where D = 0.
// out may be wire or texture itself (pixels are read before they are written); otherwise the
// rows must not overlap.
void composite_over_texture(const std::uint8_t* wire, const std::uint8_t* texture, int width,
                            TextureAlpha alpha, std::uint8_t* out);

}  // namespace ostrel
