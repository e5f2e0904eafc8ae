// Supersample reduction: a tent-weighted average over each factor × factor block, in exact
// integer arithmetic, with all-transparent blocks skipped.
#include "render/downsample.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace ostrel {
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

bool reduction_factor_supported(int factor) {
    return factor >= 1 && factor <= kMaxReductionFactor && (factor & (factor - 1)) == 0;
}

TentWeights tent_weights(int factor) {
    TentWeights weights;
    weights.factor = factor;
    std::uint32_t axis_sum = 0;
    for (int i = 0; i < factor; ++i) {
        // 2f·t(i) = 2f − |2i − f|: exact, as t(i) itself is for a power-of-two factor.
        const int distance = 2 * i > factor ? 2 * i - factor : factor - 2 * i;
        weights.axis[i] = static_cast<std::uint32_t>(2 * factor - distance);
        axis_sum += weights.axis[i];
    }
    weights.block_total = axis_sum * axis_sum;
    return weights;
}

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
            std::uint64_t sums[kBytesPerPixel] = {};
            for (int j = 0; j < factor; ++j) {
                const std::uint8_t* src = block + static_cast<std::size_t>(j) * in_stride;
                for (int k = 0; k < factor; ++k, src += kBytesPerPixel) {
                    const std::uint64_t w = std::uint64_t{weights.axis[k]} * weights.axis[j];
                    for (std::size_t c = 0; c < kBytesPerPixel; ++c) sums[c] += src[c] * w;
                }
            }
            // The floor of the exact mean: 226.67 gives 226, as truncating the double would.
            for (std::size_t c = 0; c < kBytesPerPixel; ++c) {
                dest[c] = static_cast<std::uint8_t>(sums[c] / weights.block_total);
            }
        }
    }
    return out;
}

CoverageReducer::CoverageReducer(int factor, std::uint32_t color) : weights_(tent_weights(factor)) {
    for (int j = 0; j < factor; ++j) {
        for (unsigned mask = 0; mask < (1u << factor); ++mask) {
            std::uint32_t drawn = 0;
            for (int k = 0; k < factor; ++k) {
                if ((mask >> k) & 1u) drawn += weights_.axis[k];
            }
            row_weight_[j][mask] = weights_.axis[j] * drawn;
        }
    }
    const std::uint32_t drawn_value[kBytesPerPixel] = {(color >> 16) & 0xFFu, (color >> 8) & 0xFFu,
                                                       color & 0xFFu, 255};
    for (std::uint32_t s = 0; s <= weights_.block_total; ++s) {
        for (std::size_t c = 0; c < kBytesPerPixel; ++c) {
            // The same floor of the exact mean as downsample_canvas: C·S / block_total.
            by_weight_[4 * s + c] = static_cast<std::uint8_t>(drawn_value[c] * s /
                                                              weights_.block_total);
        }
    }
}

// The pattern of drawn pixels in one block row: bit k set when coverage byte k is 1.
template <int Factor>
unsigned row_pattern(const std::uint8_t* cells) {
    if constexpr (std::endian::native == std::endian::little && (Factor == 2 || Factor == 4)) {
        // The bytes (0 or 1 each) read as one little-endian word; the multiplication gathers
        // byte k's low bit into bit k of the top byte.
        if constexpr (Factor == 4) {
            std::uint32_t word;
            std::memcpy(&word, cells, 4);
            return (word * 0x01020408u) >> 24;
        } else {
            std::uint16_t word;
            std::memcpy(&word, cells, 2);
            return ((static_cast<unsigned>(word) * 0x0102u) >> 8) & 3u;
        }
    } else {
        unsigned pattern = 0;
        for (int k = 0; k < Factor; ++k) pattern |= static_cast<unsigned>(cells[k]) << k;
        return pattern;
    }
}

template <int Factor>
void CoverageReducer::reduce_fixed(const std::uint8_t* const* rows, int out_first, int out_last,
                                   std::uint8_t* out) const {
    for (int ox = out_first; ox <= out_last; ++ox) {
        const std::size_t column = static_cast<std::size_t>(ox) * Factor;
        unsigned patterns[Factor];
        unsigned any = 0;
        for (int j = 0; j < Factor; ++j) {
            patterns[j] = row_pattern<Factor>(rows[j] + column);
            any |= patterns[j];
        }
        if (any == 0) continue;  // a clear block: the output pixel stays (0, 0, 0, 0)
        std::uint32_t s = 0;
        for (int j = 0; j < Factor; ++j) s += row_weight_[j][patterns[j]];
        std::memcpy(out + static_cast<std::size_t>(ox) * kBytesPerPixel, by_weight_ + 4 * s, 4);
    }
}

void CoverageReducer::reduce(const std::uint8_t* const* rows, int out_first, int out_last,
                             std::uint8_t* out) const {
    switch (weights_.factor) {
    case 1: reduce_fixed<1>(rows, out_first, out_last, out); break;
    case 2: reduce_fixed<2>(rows, out_first, out_last, out); break;
    default: reduce_fixed<4>(rows, out_first, out_last, out); break;
    }
}

}  // namespace ostrel
