// Reducing rows of supersampled coverage to image rows with a tent-weighted block average.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/sample_palette.h"

namespace ostrel {

// The image is 8-bit RGBA, straight alpha: R, G, B, A in that order.
inline constexpr std::size_t kBytesPerPixel = 4;

inline constexpr int kMaxReductionFactor = 4;

// The tent weight of block offset i (i = 0 … factor − 1) is t(i) = 1 − |(i − factor/2) / factor|;
// block pixel (k, j) weighs t(k) × t(j). The tent peaks at offset factor/2, not at the block
// centre, so the weights are deliberately lopsided: the top-left pixel weighs least. For
// factors 1, 2 and 4 every weight is a multiple of 1 / (2·factor), so the reduction is done in
// exact integers with w = axis[k]·axis[j], axis[i] = 2·factor·t(i), and T = block_total =
// (Σ axis)²:
// - the alpha is floor(S / T) with S = Σ w·a, the tent-weighted average of the alphas;
// - an output pixel whose alpha is 0 is (0, 0, 0, 0);
// - otherwise each colour byte is floor(Σ w·a·c / S): the colour of what was drawn, weighted by
//   how much of it there is, so that the transparent background darkens no edge.
struct TentWeights {
    int factor = 1;
    std::uint32_t axis[kMaxReductionFactor] = {};
    std::uint32_t block_total = 1;
};

// The weights for factor 1, 2 or 4.
TentWeights tent_weights(int factor);

// Reduces line coverage: rows[0 … factor − 1] hold one byte per supersampled pixel, 0 where
// nothing was drawn and 1 where the line was, and the reduced pixels [out_first, out_last] of
// one output row are written to out (the row's first pixel at out[0]); pixels whose blocks hold
// nothing drawn are skipped, so out must start clear. Every drawn pixel is (R, G, B, la) and
// every other one (0, 0, 0, 0), so an output pixel is (R, G, B, floor(la × S / T)), with S the
// summed weight of the drawn pixels, or (0, 0, 0, 0) when that alpha is 0: exactly the reduction
// above. Handles factors 1, 2 and 4.
class CoverageReducer {
public:
    static constexpr int kMaxFactor = kMaxReductionFactor;
    static constexpr std::uint32_t kMaxBlockTotal = 576;  // (4 + 6 + 8 + 6)²

    CoverageReducer(int factor, std::uint32_t color, std::uint8_t line_alpha);
    void reduce(const std::uint8_t* const* rows, int out_first, int out_last,
                std::uint8_t* out) const;
    // The four bytes of an output pixel whose block is wholly drawn.
    const std::uint8_t* full_pixel() const { return by_weight_ + 4 * weights_.block_total; }

private:
    template <int Factor>
    void reduce_fixed(const std::uint8_t* const* rows, int out_first, int out_last,
                      std::uint8_t* out) const;

    TentWeights weights_;
    // For each block row j and each pattern of drawn pixels in it (bit k for offset k):
    // axis[j] × the sum of axis[k] over the drawn offsets.
    std::uint32_t row_weight_[kMaxFactor][1 << kMaxFactor] = {};
    // The output pixel for every summed weight S from 0 to block_total.
    std::uint8_t by_weight_[4 * (kMaxBlockTotal + 1)] = {};
};

// Reduces samples of any colour: rows[j] and lines[j] (j = 0 … factor − 1) hold, for each
// supersampled pixel of a block row, how many faces cover it and whether a line paints it (1 or
// 0); the palette gives each sample's RGBA, and the blocks of output pixels [out_first,
// out_last] are reduced into out by the rule above. A block whose samples are all alike is its
// sample's colour, found without arithmetic.
class SampleReducer {
public:
    SampleReducer(int factor, const WireframeStyle& style);
    void reduce(const std::uint8_t* const* faces, const std::uint8_t* const* lines,
                int out_first, int out_last, std::uint8_t* out) const;

private:
    template <int Factor>
    void reduce_fixed(const std::uint8_t* const* faces, const std::uint8_t* const* lines,
                      int out_first, int out_last, std::uint8_t* out) const;

    TentWeights weights_;
    SamplePalette palette_;  // held, not pointed to: the renderer that owns this one moves
};

}  // namespace ostrel
