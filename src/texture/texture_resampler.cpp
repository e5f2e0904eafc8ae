// Separable texture resampling with exact integer weights: a box filter over the covered extent
// when shrinking, bilinear between the two nearest centres when enlarging, vertical sums for one
// output row first, then the horizontal taps, rounded half up once.
#include "texture/texture_resampler.h"

#include <cassert>
#include <cstring>

namespace ostrel {

TextureResampler::Taps TextureResampler::make_taps(int source_size, int out_size) {
    Taps taps;
    taps.first.resize(static_cast<std::size_t>(out_size));
    taps.offset.reserve(static_cast<std::size_t>(out_size) + 1);
    taps.offset.push_back(0);
    const std::int64_t s = source_size;
    const std::int64_t d = out_size;
    if (s == d) {
        for (int i = 0; i < out_size; ++i) {
            taps.first[static_cast<std::size_t>(i)] = i;
            taps.weights.push_back(1);
            taps.offset.push_back(taps.weights.size());
        }
        taps.denominator = 1;
    } else if (s > d) {
        // Output i covers source [i·s/d, (i+1)·s/d); in units of 1/d source pixel that is
        // [i·s, (i+1)·s), and source pixel j covers [j·d, (j+1)·d). The weights are the
        // overlaps, which sum to s.
        for (std::int64_t i = 0; i < d; ++i) {
            const std::int64_t lo = i * s;
            const std::int64_t hi = (i + 1) * s;
            const std::int64_t j0 = lo / d;
            taps.first[static_cast<std::size_t>(i)] = static_cast<int>(j0);
            for (std::int64_t j = j0; j * d < hi; ++j) {
                const std::int64_t a = j * d > lo ? j * d : lo;
                const std::int64_t b = (j + 1) * d < hi ? (j + 1) * d : hi;
                taps.weights.push_back(static_cast<std::uint32_t>(b - a));
            }
            taps.offset.push_back(taps.weights.size());
        }
        taps.denominator = static_cast<std::uint64_t>(s);
    } else {
        // Output centre i + 0.5 sits at source (i + 0.5)·s/d − 0.5, which in units of 1/(2d)
        // is (2i + 1)·s − d; clamped to the first and last source centres.
        const std::int64_t unit = 2 * d;
        for (std::int64_t i = 0; i < d; ++i) {
            std::int64_t position = (2 * i + 1) * s - d;
            if (position < 0) position = 0;
            if (position > (s - 1) * unit) position = (s - 1) * unit;
            const std::int64_t j0 = position / unit;
            const std::int64_t fraction = position - j0 * unit;
            taps.first[static_cast<std::size_t>(i)] = static_cast<int>(j0);
            taps.weights.push_back(static_cast<std::uint32_t>(unit - fraction));
            if (fraction != 0) taps.weights.push_back(static_cast<std::uint32_t>(fraction));
            taps.offset.push_back(taps.weights.size());
        }
        taps.denominator = static_cast<std::uint64_t>(unit);
    }
    return taps;
}

TextureResampler::TextureResampler(const TextureImage& source, int out_width, int out_height)
    : source_(source),
      out_width_(out_width),
      out_height_(out_height),
      columns_(make_taps(source.width, out_width)),
      rows_(make_taps(source.height, out_height)),
      column_sums_(static_cast<std::size_t>(source.width) * 4),
      row_(static_cast<std::size_t>(out_width) * 4) {
    assert(out_width >= 1 && out_height >= 1 && source.width >= 1 && source.height >= 1);
}

const std::uint8_t* TextureResampler::next_row() {
    if (next_y_ >= out_height_) return nullptr;
    const std::size_t y = static_cast<std::size_t>(next_y_++);
    const std::size_t source_row_bytes = static_cast<std::size_t>(source_.width) * 4;
    const int first_row = rows_.first[y];

    // Same size both ways: the source row as it is.
    if (rows_.denominator == 1 && columns_.denominator == 1) {
        std::memcpy(row_.data(),
                    source_.rgba.data() + static_cast<std::size_t>(first_row) * source_row_bytes,
                    row_.size());
        return row_.data();
    }

    // Vertical pass: the weighted sum of the source rows this output row takes, per column.
    std::memset(column_sums_.data(), 0, column_sums_.size() * sizeof(std::uint64_t));
    for (std::size_t k = rows_.offset[y]; k < rows_.offset[y + 1]; ++k) {
        const std::uint64_t weight = rows_.weights[k];
        const std::size_t source_y = static_cast<std::size_t>(first_row) + (k - rows_.offset[y]);
        const std::uint8_t* in = source_.rgba.data() + source_y * source_row_bytes;
        for (std::size_t i = 0; i < source_row_bytes; ++i) column_sums_[i] += weight * in[i];
    }

    // Horizontal pass, then one rounding: floor(sum / denominator + 1/2).
    const std::uint64_t denominator = rows_.denominator * columns_.denominator;
    for (std::size_t x = 0; x < static_cast<std::size_t>(out_width_); ++x) {
        const std::size_t first_column = static_cast<std::size_t>(columns_.first[x]);
        std::uint64_t sums[4] = {};
        for (std::size_t k = columns_.offset[x]; k < columns_.offset[x + 1]; ++k) {
            const std::uint64_t weight = columns_.weights[k];
            const std::uint64_t* in =
                column_sums_.data() + 4 * (first_column + (k - columns_.offset[x]));
            for (int ch = 0; ch < 4; ++ch) sums[ch] += weight * in[ch];
        }
        for (int ch = 0; ch < 4; ++ch) {
            row_[4 * x + static_cast<std::size_t>(ch)] =
                static_cast<std::uint8_t>((2 * sums[ch] + denominator) / (2 * denominator));
        }
    }
    return row_.data();
}

}  // namespace ostrel
