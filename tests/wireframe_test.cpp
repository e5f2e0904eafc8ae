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

// One comparison: a layout, the settings and placement to draw it with, and how the bands run.
struct Trial {
    RenderSettings settings;
    CanvasPlacement placement;
    std::vector<double> uv;
    int band_rows = 0;
    Lookahead lookahead = Lookahead::kOnDemand;
    bool count_coverage = false;  // compare the covered and overlapped counts as well
    // Looks that differ by triangle; an empty array stands for a null pointer.
    std::vector<std::uint32_t> face_colors;
    std::vector<std::uint8_t> edges;
    std::vector<LineMark> marks;

    TriangleLooks looks() const {
        TriangleLooks looks;
        if (!face_colors.empty()) looks.face_colors = face_colors.data();
        if (!edges.empty()) looks.edges = edges.data();
        if (!marks.empty()) {
            looks.marks = marks.data();
            looks.mark_count = marks.size();
        }
        return looks;
    }
};

void set_line(RenderSettings* settings, double width, int factor, std::uint32_t color) {
    settings->line_width = width;
    settings->supersample = factor;
    settings->line_color = color;
}

CanvasPlacement square(int size) {
    CanvasPlacement placement;
    placement.width = placement.height = size;
    return placement;
}

constexpr int kFactors[] = {1, 2, 4};

// Lines only, on small canvases, bands from one block row up to the whole canvas, the rows
// drawn ahead on a worker thread and on demand in turn.
void lines_on_small_canvases(std::mt19937& rng, int iteration, Trial* trial) {
    const int factor = kFactors[rng() % 3];
    const int size = rng() % 8 == 0 ? 1 + static_cast<int>(rng() % 3)
                                    : 1 + static_cast<int>(rng() % 48);
    const double width = random_width(rng);
    const auto color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
    set_line(&trial->settings, width, factor, color);
    trial->placement = square(size);
    trial->uv = random_layout(rng, 1 + static_cast<int>(rng() % 12));
    trial->band_rows = rng() % 5 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 9));
    trial->lookahead = iteration % 2 == 0 ? Lookahead::kWorkerThread : Lookahead::kOnDemand;
}

// Faces filled, overlaps marked, lines at partial opacity, and the coverage counted.
void faces_and_opacity(std::mt19937& rng, int, Trial* trial) {
    const auto opacity = [&rng]() {
        switch (rng() % 4) {
        case 0: return 1.0;
        case 1: return 0.0;
        default: return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        }
    };
    RenderSettings& settings = trial->settings;
    const int factor = kFactors[rng() % 3];
    trial->placement = square(1 + static_cast<int>(rng() % 40));
    set_line(&settings, random_width(rng), factor, static_cast<std::uint32_t>(rng() & 0xFFFFFFu));
    settings.line_opacity = opacity();
    settings.fill = rng() % 4 != 0;
    settings.fill_color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
    settings.fill_opacity = opacity();
    settings.overlap = rng() % 2 == 0;
    settings.overlap_color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
    trial->uv = random_layout(rng, 1 + static_cast<int>(rng() % 12));
    trial->band_rows = rng() % 5 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 9));
    trial->count_coverage = true;
}

// Any output size, v up or down, and a tile's shift.
void placements(std::mt19937& rng, int, Trial* trial) {
    RenderSettings& settings = trial->settings;
    const int factor = kFactors[rng() % 3];
    set_line(&settings, random_width(rng), factor, static_cast<std::uint32_t>(rng() & 0xFFFFFFu));
    settings.fill = rng() % 2 == 0;
    settings.overlap = rng() % 2 == 0;
    CanvasPlacement& placement = trial->placement;
    placement.width = 1 + static_cast<int>(rng() % 40);
    placement.height = 1 + static_cast<int>(rng() % 40);
    placement.flip_v = rng() % 2 == 0;
    placement.tile_s = static_cast<int>(rng() % 3) - 1;
    placement.tile_t = -static_cast<int>(rng() % 3);
    trial->uv = random_layout(rng, 1 + static_cast<int>(rng() % 12));
    for (std::size_t i = 0; i < trial->uv.size(); ++i) {
        trial->uv[i] += static_cast<double>(rng() % 3) - 1.0;
    }
    trial->band_rows = rng() % 4 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 9));
    trial->count_coverage = true;
}

// Larger canvases with the renderer's own band height (several bands a canvas at these sizes
// only when bands are small, so both are exercised), and denser layouts.
void larger_layouts(std::mt19937& rng, int iteration, Trial* trial) {
    const int factor = kFactors[iteration % 3];
    trial->placement = square(64 + static_cast<int>(rng() % 200));
    set_line(&trial->settings, rng() % 4 == 0 ? 3.0 : 1.0, factor, 0x00FFFFu);
    trial->uv = random_layout(rng, 50 + static_cast<int>(rng() % 400));
    trial->band_rows = iteration % 2 == 0 ? 0 : factor * (1 + static_cast<int>(rng() % 40));
    trial->lookahead = Lookahead::kWorkerThread;
}

// Faces in colours of their own, edges drawn or not in either of two colours, and marks over
// everything, each alone or together, over fills, overlaps and partial opacities; colours drawn
// from a few so that stacked faces often share one, and often not, and now and then from more
// than the renderer keeps composed samples for by colour.
void looks_by_triangle(std::mt19937& rng, int iteration, Trial* trial) {
    faces_and_opacity(rng, iteration, trial);
    RenderSettings& settings = trial->settings;
    settings.border_color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
    settings.gap_color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
    // Every third layout has enough triangles for more colours than that.
    if (iteration % 3 == 0) trial->uv = random_layout(rng, 20 + static_cast<int>(rng() % 40));
    const std::size_t triangles = trial->uv.size() / 6;
    const unsigned kinds = 1 + rng() % 7;  // at least one of the three
    if ((kinds & 1u) != 0) {
        settings.islands = true;
        settings.fill = false;
        std::vector<std::uint32_t> palette(iteration % 3 == 0 ? 40 : 2);
        for (std::uint32_t& colour : palette) {
            colour = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
        }
        palette.push_back(settings.fill_color);
        for (std::size_t t = 0; t < triangles; ++t) {
            trial->face_colors.push_back(palette[rng() % palette.size()]);
        }
    }
    if ((kinds & 2u) != 0) {
        for (std::size_t t = 0; t < triangles; ++t) {
            trial->edges.push_back(static_cast<std::uint8_t>(rng() & 0x3Fu));
        }
    }
    if ((kinds & 4u) != 0) {
        const int marks = 1 + static_cast<int>(rng() % 4);
        std::uniform_real_distribution<double> at(-0.2, 1.2);
        for (int m = 0; m < marks; ++m) {
            trial->marks.push_back({at(rng), at(rng), at(rng), at(rng)});
        }
    }
    trial->lookahead = iteration % 2 == 0 ? Lookahead::kWorkerThread : Lookahead::kOnDemand;
}

// A mesh's authored edges: each edge drawn or left out, never in the alternate colour, which
// the renderer draws on its plain path; over fills, overlaps and partial opacities, and in any
// placement.
void authored_edges(std::mt19937& rng, int iteration, Trial* trial) {
    if (iteration % 2 == 0) {
        faces_and_opacity(rng, iteration, trial);
    } else {
        placements(rng, iteration, trial);
    }
    const std::size_t triangles = trial->uv.size() / 6;
    for (std::size_t t = 0; t < triangles; ++t) {
        // Mostly whole triangles and quads' halves, as meshes have them; now and then none.
        const std::uint8_t kinds[] = {7, 7, 3, 6, 5, 1, 2, 4, 0};
        trial->edges.push_back(kinds[rng() % 9]);
    }
    trial->lookahead = iteration % 4 < 2 ? Lookahead::kWorkerThread : Lookahead::kOnDemand;
}

struct ComparisonCase {
    const char* name;
    std::uint32_t seed;
    int iterations;
    void (*generate)(std::mt19937& rng, int iteration, Trial* trial);
};

const ComparisonCase kComparisons[] = {
    {"LinesOnSmallCanvases", 0xba5eu, 6000, lines_on_small_canvases},
    {"FacesAndOpacity", 0xf111u, 3000, faces_and_opacity},
    {"Placements", 0x7113u, 2000, placements},
    {"LargerLayouts", 0x1a2eu, 60, larger_layouts},
    {"LooksByTriangle", 0x100cu, 3000, looks_by_triangle},
    {"AuthoredEdges", 0xed9eu, 3000, authored_edges},
};

std::string describe_trial(const Trial& t) {
    std::ostringstream what;
    what.precision(17);
    const RenderSettings& s = t.settings;
    what << t.placement.width << "x" << t.placement.height << " flip " << t.placement.flip_v
         << " tile " << t.placement.tile_s << "," << t.placement.tile_t << " factor "
         << s.supersample << " width " << s.line_width << " colour " << s.line_color << " la "
         << s.line_opacity << " fill " << s.fill << " fa " << s.fill_opacity << " overlap "
         << s.overlap << " islands " << t.face_colors.size() << " edges " << t.edges.size()
         << " marks " << t.marks.size() << " band rows " << t.band_rows
         << (t.lookahead == Lookahead::kWorkerThread ? " (worker)" : " (on demand)")
         << "\ncorners:";
    for (const double value : t.uv) what << ' ' << value;
    return what.str();
}

class BandsAgainstWholeCanvas : public testing::TestWithParam<ComparisonCase> {};

// Every byte of the band rendering, and the coverage counts where asked, as the whole-canvas
// rendering written from the rules gives them.
TEST_P(BandsAgainstWholeCanvas, SameImage) {
    const ComparisonCase& c = GetParam();
    std::mt19937 rng(c.seed);
    for (int iteration = 0; iteration < c.iterations; ++iteration) {
        Trial trial;
        c.generate(rng, iteration, &trial);
        test::FaceCoverage expected_coverage, actual_coverage;
        test::FaceCoverage* counts = trial.count_coverage ? &actual_coverage : nullptr;
        const std::vector<std::uint8_t> expected =
            render_whole_canvas(trial.uv, trial.placement, trial.settings, trial.looks(),
                                &expected_coverage);
        const std::vector<std::uint8_t> actual =
            render_in_bands(trial.uv, trial.placement, trial.settings, trial.looks(),
                            trial.band_rows, trial.lookahead, counts);
        const bool same_counts = !trial.count_coverage ||
                                 (actual_coverage.covered == expected_coverage.covered &&
                                  actual_coverage.overlapped == expected_coverage.overlapped);
        if (actual != expected || !same_counts) {
            ADD_FAILURE() << "iteration " << iteration << ": " << describe_trial(trial)
                          << "\nfirst difference at "
                          << first_difference(actual, expected, trial.placement.width)
                          << ", covered " << actual_coverage.covered << " vs "
                          << expected_coverage.covered << ", overlapped "
                          << actual_coverage.overlapped << " vs "
                          << expected_coverage.overlapped;
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RandomLayouts, BandsAgainstWholeCanvas, testing::ValuesIn(kComparisons),
    [](const testing::TestParamInfo<ComparisonCase>& info) { return std::string(info.param.name); });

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
