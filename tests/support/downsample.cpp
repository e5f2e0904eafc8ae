// The whole-canvas reduction: a tent-weighted average over each factor × factor block, alpha as
// the average and colour weighted by alpha, in exact integer arithmetic, clear blocks skipped.
#include "support/downsample.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "render/coverage_reducer.h"

namespace ostrel::test {
namespace {

// True when the f × f block at `block` (stride in bytes) holds nothing but zero bytes.
bool block_is_clear(const std::uint8_t* block, std::size_t stride, int factor) {
    const std::size_t row_bytes = static_cast<std::size_t>(factor) * kBytesPerPixel;
    for (int j = 0; j < factor; ++j, block += stride) {
        std::uint8_t any = 0;
        for (std::size_t b = 0; b < row_bytes; ++b) any |= block[b];
        if (any != 0) return false;
    }
    return true;
}

}  // namespace

bool reduction_factor_supported(int factor) { return factor == 1 || factor == 2 || factor == 4; }

PixelBuffer downsample_canvas(const std::uint8_t* pixels, int width, int height, int factor) {
    if (!reduction_factor_supported(factor)) {
        errno = EINVAL;
        return nullptr;
    }
    const int out_width = width / factor;
    const int out_height = height / factor;
    PixelBuffer out = allocate_pixels(out_width, out_height);
    if (!out || out_width <= 0 || out_height <= 0) return out;

    const TentWeights weights = tent_weights(factor);
    const auto in_stride = static_cast<std::size_t>(width) * kBytesPerPixel;
    const auto block_step = static_cast<std::size_t>(factor) * kBytesPerPixel;
    std::uint8_t* dest = out.get();
    for (int oy = 0; oy < out_height; ++oy) {
        const std::uint8_t* block_row = pixels + static_cast<std::size_t>(oy) * factor * in_stride;
        for (int ox = 0; ox < out_width; ++ox, dest += kBytesPerPixel) {
            const std::uint8_t* block = block_row + static_cast<std::size_t>(ox) * block_step;
            if (block_is_clear(block, in_stride, factor)) continue;  // the output starts clear
            // S = Σ w·a, and each colour weighted by w·a.
            std::uint64_t alpha_sum = 0;
            std::uint64_t color_sums[3] = {};
            for (int j = 0; j < factor; ++j) {
                const std::uint8_t* src = block + static_cast<std::size_t>(j) * in_stride;
                for (int k = 0; k < factor; ++k, src += kBytesPerPixel) {
                    const std::uint64_t wa =
                        std::uint64_t{weights.axis[k]} * weights.axis[j] * src[3];
                    alpha_sum += wa;
                    for (std::size_t c = 0; c < 3; ++c) color_sums[c] += wa * src[c];
                }
            }
            // Floors of exact ratios: 226.67 gives 226, as truncating the double would.
            const std::uint64_t alpha = alpha_sum / weights.block_total;
            if (alpha == 0) continue;  // (0, 0, 0, 0), whatever the colour
            for (std::size_t c = 0; c < 3; ++c) {
                dest[c] = static_cast<std::uint8_t>(color_sums[c] / alpha_sum);
            }
            dest[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return out;
}

}  // namespace ostrel::test
