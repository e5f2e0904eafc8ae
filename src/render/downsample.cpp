// Supersample reduction: a tent-weighted average over each factor × factor block, in doubles.
#include "render/downsample.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace ostrel {
namespace {

// t(i) = 1 − |(i − h) / f| with h = f × 0.5, in this order of operations. The tent peaks at
// offset f / 2, not at the block centre, so the weights are deliberately lopsided: the top-left
// pixel weighs least.
std::vector<double> tent_weights(int factor) {
    std::vector<double> weights(static_cast<std::size_t>(factor));
    const double half = factor * 0.5;
    for (int i = 0; i < factor; ++i) {
        weights[static_cast<std::size_t>(i)] = 1.0 - std::fabs((i - half) / factor);
    }
    return weights;
}

}  // namespace

PixelBuffer downsample_canvas(const std::uint8_t* pixels, int width, int height, int factor) {
    const int out_width = width / factor;
    const int out_height = height / factor;
    PixelBuffer out = allocate_pixels(out_width, out_height);
    if (!out || out_width <= 0 || out_height <= 0) return out;

    const std::vector<double> weights = tent_weights(factor);
    const auto in_stride = static_cast<std::size_t>(width) * kBytesPerPixel;
    const auto block_step = static_cast<std::size_t>(factor) * kBytesPerPixel;
    std::uint8_t* dest = out.get();
    for (int oy = 0; oy < out_height; ++oy) {
        const std::uint8_t* block_row = pixels + static_cast<std::size_t>(oy) * factor * in_stride;
        for (int ox = 0; ox < out_width; ++ox, dest += kBytesPerPixel) {
            const std::uint8_t* block = block_row + static_cast<std::size_t>(ox) * block_step;
            double weight_sum = 0.0;
            double sums[kBytesPerPixel] = {};
            for (int j = 0; j < factor; ++j) {
                const std::uint8_t* src = block + static_cast<std::size_t>(j) * in_stride;
                const double row_weight = weights[static_cast<std::size_t>(j)];
                for (int k = 0; k < factor; ++k, src += kBytesPerPixel) {
                    const double w = weights[static_cast<std::size_t>(k)] * row_weight;
                    weight_sum += w;
                    for (std::size_t c = 0; c < kBytesPerPixel; ++c) sums[c] += src[c] * w;
                }
            }
            // Truncation, not rounding: 226.67 gives 226.
            for (std::size_t c = 0; c < kBytesPerPixel; ++c) {
                dest[c] = static_cast<std::uint8_t>(sums[c] / weight_sum);
            }
        }
    }
    return out;
}

}  // namespace ostrel
