// Resampling a texture to the output's size, one output row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "texture/texture_reader.h"

namespace ostrel {

// Yields the rows of `source` resampled to out_width × out_height, top to bottom, each axis on
// its own: where the output is smaller along an axis, each output pixel is the area-weighted
// average (box filter) of the source pixels its extent covers; where it is larger, the bilinear
// mix of the two nearest source pixels, with pixel centres aligned (output centre x + 0.5 maps
// to source (x + 0.5) × source / output, clamped at the edges); where it is equal, the source
// pixels as they are. Each of R, G, B and A is filtered on its own, as stored, with the exact
// integer weights, and rounded half up once, at the end. An output of the source's size
// reproduces it byte for byte.
//
// Holds one row of 64-bit sums per source column and two small weight tables, never a second
// full-size image. `source` must outlive the resampler and stay unchanged.
class TextureResampler {
public:
    // Both output sides must be at least 1 and the source must hold a decoded image.
    TextureResampler(const TextureImage& source, int out_width, int out_height);

    // The next output row: out_width × 4 bytes, R, G, B, A, valid until the next call. Returns
    // null once every row has been given.
    const std::uint8_t* next_row();

    int width() const { return out_width_; }
    int height() const { return out_height_; }

    // How one axis maps output indices to weighted source indices: output i takes the source
    // pixels first[i], first[i] + 1, … with weights weights[offset[i] … offset[i + 1]), all
    // out of `denominator`.
    struct Taps {
        std::vector<int> first;
        std::vector<std::size_t> offset;
        std::vector<std::uint32_t> weights;
        std::uint64_t denominator = 1;
    };
    // The taps of one axis from source_size to out_size (both at least 1).
    static Taps make_taps(int source_size, int out_size);

private:
    const TextureImage& source_;
    int out_width_;
    int out_height_;
    int next_y_ = 0;
    Taps columns_;
    Taps rows_;
    std::vector<std::uint64_t> column_sums_;  // source width × 4, one output row's vertical sums
    std::vector<std::uint8_t> row_;           // out_width × 4
};

}  // namespace ostrel
