// Coverage reduction: a tent-weighted average over each factor × factor block of coverage
// bytes, in exact integer arithmetic, read a block row at a time as a bit pattern.
#include "render/coverage_reducer.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace ostrel {

// Turns rows of supersampled pixels into finished RGBA output pixels, weighting the samples of a
// block by integer tent weights so that nothing is rounded before the final divisions. The weights
// come first: factor 4 gives 4, 6, 8, 6 along an axis, and a block total of 24 × 24 = 576.
// Line-only coverage then goes through tables built once in the constructor, so a block costs a
// few lookups. Mixed faces and lines are looked up in a palette and summed sample by sample. Both
// public entry points pick a loop compiled for the factor, and both index input and output from
// the start of the row.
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

CoverageReducer::CoverageReducer(int factor, std::uint32_t color, std::uint8_t line_alpha)
    : weights_(tent_weights(factor)) {
    for (int j = 0; j < factor; ++j) {
        for (unsigned mask = 0; mask < (1u << factor); ++mask) {
            std::uint32_t drawn = 0;
            for (int k = 0; k < factor; ++k) {
                if ((mask >> k) & 1u) drawn += weights_.axis[k];
            }
            // With factor 4, row 1 and offsets 0 and 2 drawn (mask 5), this is 6 × (4 + 8) = 72.
            row_weight_[j][mask] = weights_.axis[j] * drawn;
        }
    }
    // The colour is packed with red in bits 16 to 23; the casts drop anything above.
    const std::uint8_t drawn_color[3] = {static_cast<std::uint8_t>(color >> 16),
                                         static_cast<std::uint8_t>(color >> 8),
                                         static_cast<std::uint8_t>(color)};
    // The upper bound is inclusive because a wholly drawn block sums to exactly block_total.
    for (std::uint32_t s = 0; s <= weights_.block_total; ++s) {
        // Every drawn pixel has the same colour, so the weighted colour is that colour.
        const std::uint32_t alpha = line_alpha * s / weights_.block_total;
        // The entry keeps its initial zeros, so a line too faint to register gives a fully clear
        // pixel, not a colour with zero alpha.
        if (alpha == 0) continue;
        std::memcpy(by_weight_ + 4 * s, drawn_color, 3);
        by_weight_[4 * s + 3] = static_cast<std::uint8_t>(alpha);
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
            // The useful products land on bits 24 to 27 and the rest on distinct lower bits or
            // past bit 31, so nothing carries into the result. Bytes 1, 0, 1, 1 give 13. A byte
            // above 1 would break this and the table index built from it.
            return (word * 0x01020408u) >> 24;
        } else {
            std::uint16_t word;
            std::memcpy(&word, cells, 2);
            // Byte 1 also leaves a stray copy at bit 8 after the shift, which the mask removes.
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
        // The sum cannot exceed block_total, which keeps the lookup below inside by_weight_.
        for (int j = 0; j < Factor; ++j) s += row_weight_[j][patterns[j]];
        std::memcpy(out + static_cast<std::size_t>(ox) * kBytesPerPixel, by_weight_ + 4 * s, 4);
    }
}

void CoverageReducer::reduce(const std::uint8_t* const* rows, int out_first, int out_last,
                             std::uint8_t* out) const {
    switch (weights_.factor) {
    case 1: reduce_fixed<1>(rows, out_first, out_last, out); break;
    case 2: reduce_fixed<2>(rows, out_first, out_last, out); break;
    // Everything but 1 and 2 lands here and reads four rows, so the factor must already be known
    // to be 1, 2 or 4.
    default: reduce_fixed<4>(rows, out_first, out_last, out); break;
    }
}

SampleReducer::SampleReducer(int factor, const WireframeStyle& style)
    : weights_(tent_weights(factor)), palette_(style) {}

template <int Factor>
void SampleReducer::reduce_fixed(const std::uint8_t* const* faces,
                                 const std::uint8_t* const* lines, int out_first, int out_last,
                                 std::uint8_t* out) const {
    for (int ox = out_first; ox <= out_last; ++ox) {
        const std::size_t column = static_cast<std::size_t>(ox) * Factor;
        const std::uint8_t first_faces = faces[0][column];
        const std::uint8_t first_line = lines[0][column];
        bool uniform = true;
        // The break below leaves only the inner loop; testing uniform here ends the outer one.
        for (int j = 0; j < Factor && uniform; ++j) {
            for (int k = 0; k < Factor; ++k) {
                if (faces[j][column + k] != first_faces || lines[j][column + k] != first_line) {
                    uniform = false;
                    break;
                }
            }
        }
        std::uint8_t* dest = out + static_cast<std::size_t>(ox) * kBytesPerPixel;
        // Unlike CoverageReducer, this path writes clear pixels too, so out need not start zeroed.
        if (uniform) {
            // All alike: the average of equal samples is that sample.
            std::memcpy(dest, palette_.at(first_line != 0, first_faces), kBytesPerPixel);
            continue;
        }
        std::uint32_t alpha_sum = 0;
        std::uint32_t color_sum[3] = {0, 0, 0};
        for (int j = 0; j < Factor; ++j) {
            for (int k = 0; k < Factor; ++k) {
                const std::uint8_t* p = palette_.at(lines[j][column + k] != 0,
                                                     faces[j][column + k]);
                // Colour is weighted by alpha as well as position. The largest colour sum, 576 ×
                // 255 × 255, still fits in 32 bits.
                const std::uint32_t wa = weights_.axis[k] * weights_.axis[j] * p[3];
                alpha_sum += wa;
                for (int c = 0; c < 3; ++c) color_sum[c] += wa * p[c];
            }
        }
        const std::uint32_t alpha = alpha_sum / weights_.block_total;
        // Passing this test also means alpha_sum is at least block_total, so the division below is
        // never by zero.
        if (alpha == 0) {
            std::memset(dest, 0, kBytesPerPixel);
            continue;
        }
        // Dividing by alpha_sum rather than block_total keeps edges undarkened: with factor 2, a
        // lone opaque top-left sample of red 200 gives 204000 / 1020 = 200, with alpha 1020 / 36 =
        // 28.
        for (int c = 0; c < 3; ++c) dest[c] = static_cast<std::uint8_t>(color_sum[c] / alpha_sum);
        dest[3] = static_cast<std::uint8_t>(alpha);
    }
}

void SampleReducer::reduce(const std::uint8_t* const* faces, const std::uint8_t* const* lines,
                           int out_first, int out_last, std::uint8_t* out) const {
    switch (weights_.factor) {
    case 1: reduce_fixed<1>(faces, lines, out_first, out_last, out); break;
    case 2: reduce_fixed<2>(faces, lines, out_first, out_last, out); break;
    default: reduce_fixed<4>(faces, lines, out_first, out_last, out); break;
    }
}

}  // namespace ostrel
