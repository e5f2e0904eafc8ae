// Reducing rows of supersampled coverage to image rows with a tent-weighted block average.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// The image is 8-bit RGBA, straight alpha: R, G, B, A in that order.
inline constexpr std::size_t kBytesPerPixel = 4;

inline constexpr int kMaxReductionFactor = 4;

// The tent weight of block offset i (i = 0 … factor − 1) is t(i) = 1 − |(i − factor/2) / factor|;
// block pixel (k, j) weighs t(k) × t(j). The tent peaks at offset factor/2, not at the block
// centre, so the weights are deliberately lopsided: the top-left pixel weighs least. For
// factors 1, 2 and 4 every weight is a multiple of 1 / (2·factor), so the reduction is done in
// exact integers: axis[i] = 2·factor·t(i), and a block's channel value is
// floor(Σ axis[k]·axis[j]·p / block_total) with block_total = (Σ axis)².
struct TentWeights {
    int factor = 1;
    std::uint32_t axis[kMaxReductionFactor] = {};
    std::uint32_t block_total = 1;
};

// The weights for factor 1, 2 or 4.
TentWeights tent_weights(int factor);

// Reduces coverage instead of pixels: rows[0 … factor − 1] hold one byte per supersampled pixel,
// 0 where nothing was drawn and 1 where the line colour was, and the reduced pixels
// [out_first, out_last] of one output row are written to out (the row's first pixel at out[0]);
// pixels whose blocks hold nothing drawn are skipped, so out must start clear.
// Every drawn pixel is (R, G, B, 255) and every other one (0, 0, 0, 0), so each output channel is
// floor(C × S / block_total), with C the channel's value when drawn and S the summed weight of
// the drawn pixels: exactly the tent-weighted average of those pixels, truncated.
// Handles factors 1, 2 and 4.
class CoverageReducer {
public:
    static constexpr int kMaxFactor = kMaxReductionFactor;
    static constexpr std::uint32_t kMaxBlockTotal = 576;  // (4 + 6 + 8 + 6)²

    CoverageReducer(int factor, std::uint32_t color);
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

}  // namespace ostrel
