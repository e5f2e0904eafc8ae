// Supersample reduction: the whole-canvas reduction of the reference (tent weights, truncation,
// leftover rows and columns, and a random comparison with the weighted average written out
// plainly), and the tool's coverage reduction against it.
#include "render/coverage_reducer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/downsample.h"

namespace ostrel {
namespace {

using test::downsample_canvas;
using test::PixelBuffer;

using Bytes = std::vector<std::uint8_t>;

// Input pixel (x, y), channel c of a width-wide block.
std::uint8_t& at(Bytes& pixels, int width, int x, int y, int c) {
    return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + c];
}

Bytes reduce(const Bytes& input, int width, int height, int factor) {
    const PixelBuffer out = downsample_canvas(input.data(), width, height, factor);
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    const std::size_t bytes = static_cast<std::size_t>(width / factor) * (height / factor) * 4;
    return Bytes(out.get(), out.get() + bytes);
}

// The reduction as written down, in doubles: per-axis tent t(i) = 1 − |(i − f/2) / f|, weight
// w = t(k) × t(j); alpha = trunc(Σ w·a / Σ w); (0, 0, 0, 0) when it is 0; otherwise each colour
// trunc(Σ w·a·c / Σ w·a).
Bytes reference_reduce(const Bytes& input, int width, int height, int factor) {
    const int out_width = width / factor;
    const int out_height = height / factor;
    Bytes out(static_cast<std::size_t>(out_width) * out_height * 4);
    auto tent = [factor](int i) { return 1.0 - std::fabs((i - factor * 0.5) / factor); };
    for (int oy = 0; oy < out_height; ++oy) {
        for (int ox = 0; ox < out_width; ++ox) {
            double weight_sum = 0.0;
            double alpha_sum = 0.0;
            double color_sums[3] = {0.0, 0.0, 0.0};
            for (int j = 0; j < factor; ++j) {
                for (int k = 0; k < factor; ++k) {
                    const double w = tent(k) * tent(j);
                    const std::size_t offset =
                        (static_cast<std::size_t>(oy * factor + j) * width + ox * factor + k) * 4;
                    weight_sum += w;
                    alpha_sum += w * input[offset + 3];
                    for (int c = 0; c < 3; ++c) color_sums[c] += w * input[offset + 3] * input[offset + c];
                }
            }
            std::uint8_t* dest = &out[(static_cast<std::size_t>(oy) * out_width + ox) * 4];
            const auto alpha = static_cast<std::uint8_t>(alpha_sum / weight_sum);
            if (alpha == 0) continue;
            for (int c = 0; c < 3; ++c) {
                dest[c] = static_cast<std::uint8_t>(color_sums[c] / alpha_sum);
            }
            dest[3] = alpha;
        }
    }
    return out;
}

// Partly covered pixels keep the line colour; only the alpha falls with the coverage.
TEST(DownsampleCanvas, FactorTwoCoverage) {
    struct Case {
        const char* name;
        const char* drawn;  // top-left, top-right, bottom-left, bottom-right
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {"all four", "####", 255},         {"none", "....", 0},
        {"right column", ".#.#", 170},     {"bottom row", "..##", 170},
        {"left column", "#.#.", 85},       {"top row", "##..", 85},
        {"bottom-right only", "...#", 113}, {"top-left only", "#...", 28},
        {"all but top-left", ".###", 226}, {"all but bottom-right", "###.", 141},
        {"diagonal", "#..#", 141},         {"anti-diagonal", ".##.", 113},
    };
    for (const Case& c : cases) {
        Bytes input(2 * 2 * 4, 0);
        for (int i = 0; i < 4; ++i) {
            if (c.drawn[i] != '#') continue;
            // The default line colour (0, 255, 255) at full opacity.
            at(input, 2, i % 2, i / 2, 1) = 255;
            at(input, 2, i % 2, i / 2, 2) = 255;
            at(input, 2, i % 2, i / 2, 3) = 255;
        }
        const std::uint8_t colour = c.alpha == 0 ? 0 : 255;
        const Bytes expected = {0, colour, colour, c.alpha};
        EXPECT_EQ(reduce(input, 2, 2, 2), expected) << c.name;
    }
}

TEST(DownsampleCanvas, FactorFourSinglePixelKeepsItsColour) {
    const std::uint8_t expected_alpha[4][4] = {
        {7, 10, 14, 10},
        {10, 15, 21, 15},
        {14, 21, 28, 21},
        {10, 15, 21, 15},
    };
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            Bytes input(4 * 4 * 4, 0);
            const std::uint8_t pixel[4] = {10, 200, 30, 255};
            for (int c = 0; c < 4; ++c) at(input, 4, k, j, c) = pixel[c];
            const Bytes want = {10, 200, 30, expected_alpha[j][k]};
            EXPECT_EQ(reduce(input, 4, 4, 4), want) << "row " << j << " column " << k;
        }
    }
}

// Two colours in one block mix by how much of each there is; a colour at alpha 0 adds nothing.
TEST(DownsampleCanvas, ColoursMixByTheirAlpha) {
    Bytes input(2 * 2 * 4, 0);
    const std::uint8_t red[4] = {255, 0, 0, 255}, blue_half[4] = {0, 0, 255, 128},
                       ghost[4] = {0, 255, 0, 0};
    for (int c = 0; c < 4; ++c) {
        at(input, 2, 1, 1, c) = red[c];        // weight 4
        at(input, 2, 0, 1, c) = blue_half[c];  // weight 2
        at(input, 2, 1, 0, c) = ghost[c];      // weight 2, no alpha
    }
    // S = 4·255 + 2·128 = 1276; alpha floor(1276 / 9) = 141; red floor(4·255·255 / 1276) = 203,
    // blue floor(2·128·255 / 1276) = 51, green 0.
    EXPECT_EQ(reduce(input, 2, 2, 2), (Bytes{203, 0, 51, 141}));
}

TEST(DownsampleCanvas, UniformBlocksKeepTheirValue) {
    const std::uint8_t pixels[][4] = {
        {0, 0, 0, 0}, {0, 255, 255, 255}, {255, 255, 255, 255}, {1, 2, 3, 4}, {254, 17, 128, 9},
    };
    // Factors 1, 2 and 4 have weights that are exact in binary, so v × Σw / Σw is exactly v.
    for (const int factor : {1, 2, 4}) {
        for (const auto& pixel : pixels) {
            const int side = 2 * factor;  // 2 × 2 output pixels
            Bytes input(static_cast<std::size_t>(side) * side * 4);
            for (std::size_t i = 0; i < input.size(); ++i) input[i] = pixel[i % 4];
            const Bytes expected = {pixel[0], pixel[1], pixel[2], pixel[3], pixel[0], pixel[1],
                                    pixel[2], pixel[3], pixel[0], pixel[1], pixel[2], pixel[3],
                                    pixel[0], pixel[1], pixel[2], pixel[3]};
            EXPECT_EQ(reduce(input, side, side, factor), expected)
                << "factor " << factor << " pixel " << int{pixel[0]} << "," << int{pixel[1]}
                << "," << int{pixel[2]} << "," << int{pixel[3]};
        }
    }
    // A colour without alpha is no colour at all.
    Bytes invisible(4 * 4 * 4, 0);
    for (std::size_t i = 0; i < invisible.size(); ++i) invisible[i] = i % 4 == 3 ? 0 : 77;
    EXPECT_EQ(reduce(invisible, 4, 4, 4), Bytes(4, 0));
}

// Blocks are taken from the top-left; each output pixel depends on its own block only.
TEST(DownsampleCanvas, BlocksMapToTheirOutputPixels) {
    // 4 × 2 input at factor 2: two blocks side by side.
    Bytes input(4 * 2 * 4, 0);
    at(input, 4, 1, 1, 0) = 255;  // bottom-right of the left block: red at 113
    at(input, 4, 1, 1, 3) = 255;
    at(input, 4, 2, 0, 2) = 255;  // top-left of the right block: blue at 28
    at(input, 4, 2, 0, 3) = 255;
    const Bytes expected = {255, 0, 0, 113, 0, 0, 255, 28};
    EXPECT_EQ(reduce(input, 4, 2, 2), expected);
}

// 9 × 7 at factor 2 gives 4 × 3. The last column and the last row belong to no block; they are
// poisoned so that reading them would change the result.
TEST(DownsampleCanvas, LeftoverColumnAndRowAreNeverRead) {
    std::mt19937 rng(97u);
    Bytes input(9 * 7 * 4);
    for (std::uint8_t& byte : input) byte = static_cast<std::uint8_t>(rng());
    Bytes poisoned = input;
    auto poison = [&](int x, int y) {
        for (int c = 0; c < 4; ++c) {
            at(poisoned, 9, x, y, c) = static_cast<std::uint8_t>(~at(input, 9, x, y, c));
        }
    };
    for (int y = 0; y < 7; ++y) poison(8, y);
    for (int x = 0; x < 8; ++x) poison(x, 6);
    const Bytes expected = reference_reduce(input, 9, 7, 2);
    ASSERT_EQ(expected.size(), 4u * 3u * 4u);
    EXPECT_EQ(reduce(input, 9, 7, 2), expected);
    EXPECT_EQ(reduce(poisoned, 9, 7, 2), expected);
}

// An input narrower or lower than the factor gives an output with no pixels, without touching
// the input (a null block would crash if it were read).
TEST(DownsampleCanvas, InputSmallerThanTheFactorIsNotRead) {
    const int cases[][3] = {
        {0, 0, 2}, {1, 1, 2}, {1, 8, 2}, {8, 1, 2}, {3, 3, 4}, {3, 100, 4}, {-4, -4, 2}, {0, 4, 4},
    };
    for (const auto& c : cases) {
        const PixelBuffer out = downsample_canvas(nullptr, c[0], c[1], c[2]);
        EXPECT_NE(out, nullptr) << c[0] << "x" << c[1] << " factor " << c[2];
    }
}

TEST(DownsampleCanvas, MatchesPlainAverageOnRandomInput) {
    std::mt19937 rng(20240611u);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int iteration = 0; iteration < 400; ++iteration) {
        const int factor = 1 << pick(0, 2);  // 1, 2 or 4
        const int width = pick(1, 3 * factor + 2);
        const int height = pick(1, 3 * factor + 2);
        Bytes input(static_cast<std::size_t>(width) * height * 4);
        // Sparse, line-like content as well as noise.
        const bool sparse = pick(0, 1) == 1;
        for (std::uint8_t& byte : input) {
            byte = sparse ? (pick(0, 3) == 0 ? 255 : 0) : static_cast<std::uint8_t>(rng());
        }
        const Bytes actual = reduce(input, width, height, factor);
        ASSERT_EQ(actual, reference_reduce(input, width, height, factor))
            << "iteration " << iteration << ": " << width << "x" << height << " factor " << factor;
    }
}

// Factors whose tent weights are not exact in binary fractions are refused, not approximated.
TEST(DownsampleCanvas, UnsupportedFactorsAreRefused) {
    const Bytes input(6 * 6 * 4, 200);
    for (const int factor : {0, -2, 3, 5, 6, 8, 32}) {
        errno = 0;
        EXPECT_EQ(downsample_canvas(input.data(), 6, 6, factor), nullptr) << "factor " << factor;
        EXPECT_EQ(errno, EINVAL) << "factor " << factor;
    }
}

// Coverage reduced directly gives the bytes that reducing the drawn pixels gives.
TEST(CoverageReducer, MatchesDownsampleOfTheDrawnPixels) {
    std::mt19937 rng(0xc0feu);
    for (int iteration = 0; iteration < 600; ++iteration) {
        const int factor = 1 << (iteration % 3);
        const int out_width = 1 + static_cast<int>(rng() % 9);
        const int width = out_width * factor;
        const auto color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
        const auto line_alpha = static_cast<std::uint8_t>(iteration % 5 == 0 ? 255 : rng());
        const unsigned density = rng() % 4;  // from almost empty to almost full
        std::vector<Bytes> coverage(static_cast<std::size_t>(factor), Bytes(width));
        Bytes pixels(static_cast<std::size_t>(width) * factor * 4, 0);
        for (int j = 0; j < factor; ++j) {
            for (int x = 0; x < width; ++x) {
                if (rng() % 4 > density) continue;
                coverage[j][x] = 1;
                std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(j) * width + x) * 4;
                p[0] = static_cast<std::uint8_t>(color >> 16);
                p[1] = static_cast<std::uint8_t>(color >> 8);
                p[2] = static_cast<std::uint8_t>(color);
                p[3] = line_alpha;
            }
        }
        const std::uint8_t* rows[4] = {};
        for (int j = 0; j < factor; ++j) rows[j] = coverage[j].data();
        Bytes actual(static_cast<std::size_t>(out_width) * 4, 0);
        const CoverageReducer reducer(factor, color, line_alpha);
        reducer.reduce(rows, 0, out_width - 1, actual.data());
        ASSERT_EQ(actual, reduce(pixels, width, factor, factor))
            << "iteration " << iteration << " factor " << factor << " colour " << color;
    }
}

}  // namespace
}  // namespace ostrel
