// Straight-alpha "over" compositing of the wireframe on the texture, in integers, with the
// division rounded half up as floor((2n + d) / 2d).
#include "texture/texture_composite.h"

namespace ostrel {

void composite_over_texture(const std::uint8_t* wire, const std::uint8_t* texture, int width,
                            TextureAlpha alpha, std::uint8_t* out) {
    if (alpha == TextureAlpha::kIgnore) {
        for (int x = 0; x < width; ++x, wire += 4, texture += 4, out += 4) {
            const std::uint32_t aw = wire[3];
            // Most of a layout's image is clear or opaque: there the rule gives the texture's
            // colour or the wire's exactly, without the division.
            if (aw == 0 || aw == 255) {
                const std::uint8_t* top = aw == 0 ? texture : wire;
                const std::uint8_t colour[3] = {top[0], top[1], top[2]};
                out[0] = colour[0];
                out[1] = colour[1];
                out[2] = colour[2];
                out[3] = 255;
                continue;
            }
            const std::uint32_t rest = 255 - aw;
            std::uint8_t result[4];
            for (int ch = 0; ch < 3; ++ch) {
                const std::uint32_t n = wire[ch] * aw + texture[ch] * rest;
                result[ch] = static_cast<std::uint8_t>((2 * n + 255) / 510);
            }
            result[3] = 255;
            for (int ch = 0; ch < 4; ++ch) out[ch] = result[ch];
        }
        return;
    }
    for (int x = 0; x < width; ++x, wire += 4, texture += 4, out += 4) {
        const std::uint32_t aw = wire[3];
        const std::uint32_t at = texture[3];
        const std::uint32_t below = at * (255 - aw);
        const std::uint32_t d = aw * 255 + below;  // at most 65025
        std::uint8_t result[4] = {0, 0, 0, 0};
        if (d != 0) {
            for (int ch = 0; ch < 3; ++ch) {
                const std::uint32_t n = wire[ch] * aw * 255 + texture[ch] * below;
                result[ch] = static_cast<std::uint8_t>((2 * n + d) / (2 * d));
            }
            result[3] = static_cast<std::uint8_t>((2 * d + 255) / 510);
        }
        for (int ch = 0; ch < 4; ++ch) out[ch] = result[ch];
    }
}

}  // namespace ostrel
