// Band rendering against the plain whole-canvas rendering: thousands of seeded random layouts,
// every factor, widths from negative to huge, coordinates near and far, every byte equal.
#include "render/band_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/render_settings.h"
#include "support/reference_render.h"

namespace ostrel {
namespace {

using test::render_in_bands;
using test::render_whole_canvas;

class WireframeRendering : public testing::Test {
protected:
    void use_settings(double width, int factor, std::uint32_t color) {
        settings_.line_width = width;
        settings_.supersample = factor;
        settings_.line_color = color;
    }

    std::vector<std::uint8_t> whole(const std::vector<double>& uv, int size) const {
        return render_whole_canvas(uv, size, settings_);
    }

    std::vector<std::uint8_t> bands(const std::vector<double>& uv, int size, int band_rows,
                                    Lookahead lookahead = Lookahead::kWorkerThread) const {
        return render_in_bands(uv, size, settings_, band_rows, lookahead);
    }

    RenderSettings settings_;
};

// The first pixel where two images differ, for a failure message.
std::string first_difference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b, int size) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " +
                                      std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); i += 4) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (a[i + c] != b[i + c]) {
                const auto pixel = static_cast<int>(i / 4);
                return "pixel (" + std::to_string(pixel % size) + ", " +
                       std::to_string(pixel / size) + ") channel " + std::to_string(c) + ": " +
                       std::to_string(a[i + c]) + " vs " + std::to_string(b[i + c]);
            }
        }
    }
    return "none";
}

// A coordinate in texture units: mostly on or near [0, 1], sometimes far off it, now and then
// not drawable at all.
double random_coordinate(std::mt19937& rng) {
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
    case 0: return uniform(-1000.0, 1000.0);
    case 1: return uniform(-3.0, 4.0);
    case 2: return (rng() % 2 ? 1.0 : -1.0) * uniform(1e5, 1e8);
    case 3: return std::uniform_int_distribution<int>(-2, 3)(rng) * 0.5;  // halves and edges
    case 4:
        switch (rng() % 4) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        default: return 1e12;  // beyond the 32-bit range once scaled
        }
    default: return uniform(-0.1, 1.1);
    }
}

double random_width(std::mt19937& rng) {
    static const double widths[] = {-4.0, -3.0, -1.0, -0.7, -0.25, 0.0, 0.3, 0.5, 1.0, 1.0,
                                    1.0,  1.5,  2.0,  2.5,  3.0,  4.0, 7.5, 16.0};
    switch (std::uniform_int_distribution<int>(0, 24)(rng)) {
    case 0: return 1e6;  // wider than any canvas here
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return std::uniform_real_distribution<double>(0.0, 40.0)(rng);
    default: return widths[rng() % (sizeof widths / sizeof widths[0])];
    }
}

// One layout's corners: islands of small triangles with now and then a corner from anywhere,
// so that edges run in every direction, cross bands, and share end points.
std::vector<double> random_layout(std::mt19937& rng, int triangles) {
    std::vector<double> uv;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double cx = unit(rng), cy = unit(rng);
    for (int t = 0; t < triangles; ++t) {
        if (rng() % 4 == 0) {
            cx = unit(rng);
            cy = unit(rng);
        }
        const double spread = rng() % 3 == 0 ? 0.8 : 0.1;
        for (int corner = 0; corner < 3; ++corner) {
            if (rng() % 12 == 0) {
                uv.push_back(random_coordinate(rng));
                uv.push_back(random_coordinate(rng));
            } else {
                uv.push_back(cx + (unit(rng) - 0.5) * spread);
                uv.push_back(cy + (unit(rng) - 0.5) * spread);
            }
        }
    }
    return uv;
}

TEST_F(WireframeRendering, BandsMatchTheWholeCanvasOnRandomLayouts) {
    std::mt19937 rng(0xba5eu);
    const int factors[] = {1, 2, 4};
    for (int iteration = 0; iteration < 6000; ++iteration) {
        const int factor = factors[rng() % 3];
        const int size = rng() % 8 == 0 ? 1 + static_cast<int>(rng() % 3)
                                        : 1 + static_cast<int>(rng() % 48);
        const double width = random_width(rng);
        const auto color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
        use_settings(width, factor, color);
        const std::vector<double> uv = random_layout(rng, 1 + static_cast<int>(rng() % 12));
        // Bands from one block row up to the whole canvas.
        const int band_rows = rng() % 5 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 9));

        const std::vector<std::uint8_t> expected = whole(uv, size);
        const bool ahead = iteration % 2 == 0;
        const std::vector<std::uint8_t> actual =
            bands(uv, size, band_rows, ahead ? Lookahead::kWorkerThread : Lookahead::kOnDemand);
        if (actual != expected) {
            std::ostringstream what;
            what.precision(17);
            what << "iteration " << iteration << (ahead ? " (worker)" : " (on demand)") << ": size "
                 << size << " factor " << factor
                 << " width " << width << " colour " << color << " band rows " << band_rows
                 << ", first difference at " << first_difference(actual, expected, size)
                 << "\ncorners:";
            for (double value : uv) what << ' ' << value;
            ADD_FAILURE() << what.str();
            return;
        }
    }
}

// Faces filled, overlaps marked, lines at partial opacity, and the coverage counted: every
// byte, and both counts, as the whole-canvas rendering written from the rules gives them.
TEST_F(WireframeRendering, FacesMatchTheWholeCanvasOnRandomLayouts) {
    std::mt19937 rng(0xf111u);
    const int factors[] = {1, 2, 4};
    const auto opacity = [&rng]() {
        switch (rng() % 4) {
        case 0: return 1.0;
        case 1: return 0.0;
        default: return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        }
    };
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const int factor = factors[rng() % 3];
        const int size = 1 + static_cast<int>(rng() % 40);
        use_settings(random_width(rng), factor, static_cast<std::uint32_t>(rng() & 0xFFFFFFu));
        settings_.line_opacity = opacity();
        settings_.fill = rng() % 4 != 0;
        settings_.fill_color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
        settings_.fill_opacity = opacity();
        settings_.overlap = rng() % 2 == 0;
        settings_.overlap_color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
        const std::vector<double> uv = random_layout(rng, 1 + static_cast<int>(rng() % 12));
        const int band_rows = rng() % 5 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 9));

        test::FaceCoverage expected_coverage, actual_coverage;
        const std::vector<std::uint8_t> expected =
            render_whole_canvas(uv, size, settings_, &expected_coverage);
        const std::vector<std::uint8_t> actual = render_in_bands(
            uv, size, settings_, band_rows, Lookahead::kOnDemand, &actual_coverage);
        if (actual != expected || actual_coverage.covered != expected_coverage.covered ||
            actual_coverage.overlapped != expected_coverage.overlapped) {
            std::ostringstream what;
            what.precision(17);
            what << "iteration " << iteration << ": size " << size << " factor " << factor
                 << " width " << settings_.line_width << " la " << settings_.line_opacity
                 << " fill " << settings_.fill << " fa " << settings_.fill_opacity << " overlap "
                 << settings_.overlap << " band rows " << band_rows << ", first difference at "
                 << first_difference(actual, expected, size) << ", covered "
                 << actual_coverage.covered << " vs " << expected_coverage.covered
                 << ", overlapped " << actual_coverage.overlapped << " vs "
                 << expected_coverage.overlapped << "\ncorners:";
            for (double value : uv) what << ' ' << value;
            ADD_FAILURE() << what.str();
            return;
        }
    }
}

// Any output size, v up or down, and a tile's shift: bands against the whole canvas.
TEST_F(WireframeRendering, PlacementMatchesTheWholeCanvas) {
    std::mt19937 rng(0x7113u);
    const int factors[] = {1, 2, 4};
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const int factor = factors[rng() % 3];
        use_settings(random_width(rng), factor, static_cast<std::uint32_t>(rng() & 0xFFFFFFu));
        settings_.fill = rng() % 2 == 0;
        settings_.overlap = rng() % 2 == 0;
        CanvasPlacement placement;
        placement.width = 1 + static_cast<int>(rng() % 40);
        placement.height = 1 + static_cast<int>(rng() % 40);
        placement.flip_v = rng() % 2 == 0;
        placement.tile_s = static_cast<int>(rng() % 3) - 1;
        placement.tile_t = -static_cast<int>(rng() % 3);
        std::vector<double> uv = random_layout(rng, 1 + static_cast<int>(rng() % 12));
        for (std::size_t i = 0; i < uv.size(); ++i) uv[i] += static_cast<double>(rng() % 3) - 1.0;
        const int band_rows = rng() % 4 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 9));
        test::FaceCoverage expected_coverage, actual_coverage;
        const std::vector<std::uint8_t> expected =
            render_whole_canvas(uv, placement, settings_, &expected_coverage);
        const std::vector<std::uint8_t> actual = render_in_bands(
            uv, placement, settings_, band_rows, Lookahead::kOnDemand, &actual_coverage);
        ASSERT_EQ(actual, expected)
            << "iteration " << iteration << ": " << placement.width << "x" << placement.height
            << " factor " << factor << " flip " << placement.flip_v << " tile "
            << placement.tile_s << "," << placement.tile_t;
        ASSERT_EQ(actual_coverage.covered, expected_coverage.covered) << "iteration " << iteration;
        ASSERT_EQ(actual_coverage.overlapped, expected_coverage.overlapped)
            << "iteration " << iteration;
    }
}

// A common non-square texture, 2048 × 1024, at every factor, with faces.
TEST_F(WireframeRendering, TwoToOneAtEveryFactor) {
    std::mt19937 rng(0x2048u);
    const std::vector<double> uv = random_layout(rng, 300);
    CanvasPlacement placement;
    placement.width = 2048;
    placement.height = 1024;
    for (const int factor : {1, 2, 4}) {
        use_settings(1.0, factor, 0x00FFFFu);
        settings_.fill = true;
        settings_.overlap = true;
        settings_.line_opacity = 0.6;
        const std::vector<std::uint8_t> image = render_in_bands(uv, placement, settings_);
        ASSERT_EQ(image.size(), 2048u * 1024u * 4u);
        ASSERT_EQ(image, render_whole_canvas(uv, placement, settings_)) << "factor " << factor;
    }
}

// Larger canvases with the renderer's own band height (several bands a canvas at these sizes
// only when bands are small, so both are exercised), and denser layouts.
TEST_F(WireframeRendering, BandsMatchTheWholeCanvasOnLargerLayouts) {
    std::mt19937 rng(0x1a2eu);
    const int factors[] = {1, 2, 4};
    for (int iteration = 0; iteration < 60; ++iteration) {
        const int factor = factors[iteration % 3];
        const int size = 64 + static_cast<int>(rng() % 200);
        use_settings(rng() % 4 == 0 ? 3.0 : 1.0, factor, 0x00FFFFu);
        const std::vector<double> uv = random_layout(rng, 50 + static_cast<int>(rng() % 400));
        const int band_rows = iteration % 2 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 40));
        const std::vector<std::uint8_t> expected = whole(uv, size);
        ASSERT_EQ(bands(uv, size, band_rows), expected)
            << "iteration " << iteration << ": size " << size << " factor " << factor
            << " band rows " << band_rows;
    }
}

// A brush wider than the canvas fills it from the first edge on: every pixel the line colour.
TEST_F(WireframeRendering, BrushWiderThanTheCanvasFillsIt) {
    const std::vector<double> uv = {0.2, 0.2, 0.3, 0.2, 0.2, 0.3, 5.0, 5.0, 6.0, 5.0, 5.0, 6.0};
    for (const int factor : {1, 2, 4}) {
        use_settings(100000.0, factor, 0x123456u);
        const std::vector<std::uint8_t> image = bands(uv, 16, factor);
        ASSERT_EQ(image.size(), 16u * 16u * 4u);
        for (std::size_t i = 0; i < image.size(); i += 4) {
            ASSERT_EQ(image[i], 0x12);
            ASSERT_EQ(image[i + 1], 0x34);
            ASSERT_EQ(image[i + 2], 0x56);
            ASSERT_EQ(image[i + 3], 255);
        }
    }
}

}  // namespace
}  // namespace ostrel
