// The texture resampler against a brute-force reference that weighs every source pixel for
// every output pixel, and the compositing against a direct per-pixel evaluation of its formulas
// over every pair of alphas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "texture/texture_composite.h"
#include "texture/texture_reader.h"
#include "texture/texture_resampler.h"

namespace ostrel {
namespace {

TextureImage random_image(int width, int height, std::uint32_t seed) {
    std::mt19937 engine(seed);
    TextureImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (auto& b : image.rgba) b = static_cast<std::uint8_t>(engine() >> 24);
    return image;
}

std::vector<std::uint8_t> resample_all(const TextureImage& source, int width, int height) {
    TextureResampler resampler(source, width, height);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = resampler.next_row();
        EXPECT_NE(row, nullptr);
        if (row == nullptr) return out;
        out.insert(out.end(), row, row + 4 * width);
    }
    EXPECT_EQ(resampler.next_row(), nullptr);
    return out;
}

// The weight of source index i for output index o along one axis of s source and d output
// pixels, with its denominator: the overlap of source pixel [i, i + 1) with the output pixel's
// extent [o·s/d, (o + 1)·s/d) when shrinking (in 1/d pixels, out of s); the tent
// max(0, 1 − |c − i|) around the output centre c = (o + ½)·s/d − ½, clamped to the source's
// centres, when enlarging (in 1/(2d) pixels, out of 2d); 1 for i = o when the sizes are equal.
std::int64_t axis_weight(std::int64_t s, std::int64_t d, std::int64_t o, std::int64_t i,
                         std::int64_t* denominator) {
    if (s == d) {
        *denominator = 1;
        return i == o ? 1 : 0;
    }
    if (s > d) {
        *denominator = s;
        const std::int64_t lo = std::max(i * d, o * s);
        const std::int64_t hi = std::min((i + 1) * d, (o + 1) * s);
        return std::max<std::int64_t>(0, hi - lo);
    }
    *denominator = 2 * d;
    const std::int64_t centre = std::clamp((2 * o + 1) * s - d, std::int64_t{0}, (s - 1) * 2 * d);
    return std::max<std::int64_t>(0, 2 * d - std::abs(centre - i * 2 * d));
}

std::vector<std::uint8_t> reference_resample(const TextureImage& source, int width, int height) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                std::int64_t sum = 0;
                std::int64_t den_x = 1;
                std::int64_t den_y = 1;
                for (int j = 0; j < source.height; ++j) {
                    const std::int64_t wy = axis_weight(source.height, height, y, j, &den_y);
                    for (int i = 0; i < source.width; ++i) {
                        const std::int64_t wx = axis_weight(source.width, width, x, i, &den_x);
                        sum += wx * wy * source.rgba[4 * (static_cast<std::size_t>(j) * source.width + i) + ch];
                    }
                }
                const std::int64_t den = den_x * den_y;
                out.push_back(static_cast<std::uint8_t>((2 * sum + den) / (2 * den)));  // ⌊v + ½⌋
            }
        }
    }
    return out;
}

struct ResampleCase {
    int source_width, source_height, width, height;
};

class ResamplerAgainstReference : public testing::TestWithParam<ResampleCase> {};

TEST_P(ResamplerAgainstReference, EqualsTheBruteForceWeights) {
    const ResampleCase& c = GetParam();
    const TextureImage source = random_image(c.source_width, c.source_height, 77);
    EXPECT_EQ(resample_all(source, c.width, c.height),
              reference_resample(source, c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResamplerAgainstReference,
    testing::Values(ResampleCase{8, 6, 4, 3},     // 2× shrink
                    ResampleCase{10, 7, 3, 2},    // uneven shrink: pixels split between outputs
                    ResampleCase{5, 7, 13, 11},   // enlargement
                    ResampleCase{3, 2, 12, 8},    // 4× enlargement
                    ResampleCase{10, 3, 3, 9},    // shrink across, enlarge down
                    ResampleCase{3, 17, 7, 17},   // enlarge across, same height
                    ResampleCase{16, 4, 16, 9},   // same width, enlarge down
                    ResampleCase{1, 1, 5, 4},     // one pixel everywhere
                    ResampleCase{7, 7, 1, 1},     // everything into one pixel
                    ResampleCase{37, 23, 37, 23}  // equal
                    ));

TEST(Resampler, EqualSizeIsTheSourceExactly) {
    const TextureImage source = random_image(64, 33, 5);
    EXPECT_EQ(resample_all(source, 64, 33), source.rgba);
}

TEST(Resampler, HalvingIsTheBoxAverage) {
    const TextureImage source = random_image(12, 10, 9);
    const std::vector<std::uint8_t> out = resample_all(source, 6, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        sum += source.rgba[4 * ((2 * y + dy) * 12 + 2 * x + dx) + ch];
                    }
                }
                // The mean of four, rounded half up: ⌊sum/4 + ½⌋.
                EXPECT_EQ(out[4 * (y * 6 + x) + ch], (sum + 2) / 4) << x << ", " << y;
            }
        }
    }
}

TEST(Resampler, EnlargingAFlatImageKeepsItFlat) {
    TextureImage source = random_image(3, 3, 1);
    for (std::size_t i = 0; i < source.rgba.size(); ++i) source.rgba[i] = static_cast<std::uint8_t>(i % 4 * 60 + 7);
    const std::vector<std::uint8_t> out = resample_all(source, 50, 41);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 4 * 60 + 7) << i;
}

// The formulas, evaluated directly in floating point (no tie can occur: the fractions are
// never within 1/(2·65025) of a half without being one, which doubles represent exactly).
void reference_pixel(const std::uint8_t* w, const std::uint8_t* t, TextureAlpha mode,
                     std::uint8_t* out) {
    const double aw = w[3];
    const double at = t[3];
    if (mode == TextureAlpha::kIgnore) {
        for (int ch = 0; ch < 3; ++ch) {
            out[ch] = static_cast<std::uint8_t>(std::floor((w[ch] * aw + t[ch] * (255 - aw)) / 255 + 0.5));
        }
        out[3] = 255;
        return;
    }
    const double d = aw * 255 + at * (255 - aw);
    if (d == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[3] = static_cast<std::uint8_t>(std::floor(d / 255 + 0.5));
    for (int ch = 0; ch < 3; ++ch) {
        out[ch] = static_cast<std::uint8_t>(
            std::floor((w[ch] * aw * 255 + t[ch] * at * (255 - aw)) / d + 0.5));
    }
}

TEST(Composite, BothFormulasOverEveryPairOfAlphas) {
    // Rows of 256 pixels: a_w runs 0..255 along the row, one row for each a_t, and colours from
    // the edges (0, 1, 254, 255) and the middle mixed with random ones.
    std::mt19937 engine(3);
    const std::uint8_t edge_colours[] = {0, 1, 127, 128, 254, 255};
    std::vector<std::uint8_t> wire(256 * 4);
    std::vector<std::uint8_t> texture(256 * 4);
    std::vector<std::uint8_t> out(256 * 4);
    for (TextureAlpha mode : {TextureAlpha::kIgnore, TextureAlpha::kKeep}) {
        for (int at = 0; at < 256; ++at) {
            for (int round = 0; round < 4; ++round) {
                for (int x = 0; x < 256; ++x) {
                    for (int ch = 0; ch < 3; ++ch) {
                        const bool edge = round < 2;
                        wire[4 * x + ch] = edge ? edge_colours[(x + ch + round) % 6]
                                                : static_cast<std::uint8_t>(engine() >> 24);
                        texture[4 * x + ch] = edge ? edge_colours[(x / 6 + ch) % 6]
                                                   : static_cast<std::uint8_t>(engine() >> 24);
                    }
                    wire[4 * x + 3] = static_cast<std::uint8_t>(x);
                    texture[4 * x + 3] = static_cast<std::uint8_t>(at);
                }
                composite_over_texture(wire.data(), texture.data(), 256, mode, out.data());
                for (int x = 0; x < 256; ++x) {
                    std::uint8_t expected[4];
                    reference_pixel(&wire[4 * x], &texture[4 * x], mode, expected);
                    for (int ch = 0; ch < 4; ++ch) {
                        ASSERT_EQ(out[4 * x + ch], expected[ch])
                            << (mode == TextureAlpha::kKeep ? "keep" : "ignore") << " a_w " << x
                            << " a_t " << at << " channel " << ch;
                    }
                }
            }
        }
    }
}

TEST(Composite, EdgeCases) {
    const struct {
        std::uint8_t wire[4];
        std::uint8_t texture[4];
        TextureAlpha mode;
        std::uint8_t expected[4];
    } cases[] = {
        // a_w 0: the texture's colour, opaque (its alpha ignored) or with its own alpha.
        {{9, 9, 9, 0}, {10, 20, 30, 40}, TextureAlpha::kIgnore, {10, 20, 30, 255}},
        {{9, 9, 9, 0}, {10, 20, 30, 40}, TextureAlpha::kKeep, {10, 20, 30, 40}},
        // a_w 255: the wire's colour, opaque either way.
        {{1, 2, 3, 255}, {10, 20, 30, 0}, TextureAlpha::kIgnore, {1, 2, 3, 255}},
        {{1, 2, 3, 255}, {10, 20, 30, 0}, TextureAlpha::kKeep, {1, 2, 3, 255}},
        // D = 0: nothing drawn over nothing.
        {{50, 60, 70, 0}, {10, 20, 30, 0}, TextureAlpha::kKeep, {0, 0, 0, 0}},
        // ... but an ignored texture alpha still shows the texture's colour.
        {{50, 60, 70, 0}, {10, 20, 30, 0}, TextureAlpha::kIgnore, {10, 20, 30, 255}},
        // Half over a transparent texture: the wire's colour at its own alpha.
        {{200, 100, 0, 128}, {10, 20, 30, 0}, TextureAlpha::kKeep, {200, 100, 0, 128}},
        // Half over opaque white: (255·128 + 255·127) / 255 = 255; (0·128 + 255·127)/255 = 127.
        {{255, 0, 0, 128}, {255, 255, 255, 255}, TextureAlpha::kIgnore, {255, 127, 127, 255}},
    };
    for (const auto& c : cases) {
        std::uint8_t out[4];
        composite_over_texture(c.wire, c.texture, 1, c.mode, out);
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(out[ch], c.expected[ch]) << "channel " << ch;
    }
}

TEST(Composite, InPlaceOverTheWireRow) {
    std::vector<std::uint8_t> wire = {255, 0, 0, 128, 0, 0, 0, 0, 7, 7, 7, 255};
    const std::vector<std::uint8_t> texture = {0, 0, 255, 255, 30, 40, 50, 60, 1, 1, 1, 1};
    std::vector<std::uint8_t> separate(wire.size());
    composite_over_texture(wire.data(), texture.data(), 3, TextureAlpha::kKeep, separate.data());
    composite_over_texture(wire.data(), texture.data(), 3, TextureAlpha::kKeep, wire.data());
    EXPECT_EQ(wire, separate);
}

}  // namespace
}  // namespace ostrel
