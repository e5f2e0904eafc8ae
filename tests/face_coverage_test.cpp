// Face coverage and sample colours: the snapping and winding of faces, covered samples worked by
// hand, shared edges and corners that never overlap, stacked alphas, lines over faces, and the
// UV report's figures on small layouts.
#include "render/face_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/sample_palette.h"
#include "render/uv_report.h"
#include "support/reference_render.h"

namespace ostrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The covered samples of a face given in canvas pixels, row by row, as "x0-x1" spans.
std::vector<std::string> spans(const double x[3], const double y[3], int side) {
    FaceEdges edges;
    const Winding winding = snap_face(x, y, &edges);
    std::vector<std::string> rows(static_cast<std::size_t>(side));
    if (winding == Winding::kUncoverable || winding == Winding::kDegenerate) return rows;
    for (int row = 0; row < side; ++row) {
        int lo = 0, hi = 0;
        if (row < edges.first_row || row > edges.last_row) continue;
        if (row_span(edges, row, side, &lo, &hi)) {
            rows[static_cast<std::size_t>(row)] = std::to_string(lo) + "-" + std::to_string(hi);
        }
    }
    return rows;
}

TEST(FaceCoverage, SnapsTo256thsOfAPixel) {
    struct Case {
        double value;
        bool ok;
        std::int64_t snapped;
    };
    const Case cases[] = {
        {0.0, true, 0},        {1.0, true, 256},          {0.5 / 256, true, 1},
        {-0.5 / 256, true, 0}, {-0.6 / 256, true, -1},    {4194304.0, true, 1073741824},
        {4194304.01, false, 0}, {-4194304.0, true, -1073741824},
        {kNaN, false, 0},      {kInf, false, 0},          {-kInf, false, 0},
    };
    for (const Case& c : cases) {
        std::int64_t snapped = -7;
        EXPECT_EQ(snap_coordinate(c.value, &snapped), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(snapped, c.snapped) << c.value;
        }
    }
}

// Corners on pixel centres, with a horizontal and a vertical edge: the top and left edges own
// their samples, the slanted one does not.
TEST(FaceCoverage, BoundarySamplesByHand) {
    const double x[3] = {0, 4, 0}, y[3] = {0, 0, 4};
    EXPECT_EQ(spans(x, y, 6), (std::vector<std::string>{"0-3", "0-2", "0-1", "0-0", "", ""}));
    // The same face wound the other way covers the same samples.
    const double xr[3] = {0, 0, 4}, yr[3] = {0, 4, 0};
    EXPECT_EQ(spans(xr, yr, 6), spans(x, y, 6));
    // Its partner across the diagonal takes the samples on the diagonal; those on its right and
    // bottom edges are left to the neighbours there. Together they tile [0, 4)² exactly.
    const double x2[3] = {4, 4, 0}, y2[3] = {0, 4, 4};
    EXPECT_EQ(spans(x2, y2, 6), (std::vector<std::string>{"", "3-3", "2-3", "1-3", "", ""}));
    // A face a quarter pixel off the centres of a row covers none of it.
    const double x3[3] = {0.25, 3.25, 0.25}, y3[3] = {0.25, 0.25, 3.25};
    EXPECT_EQ(spans(x3, y3, 4), (std::vector<std::string>{"", "1-2", "1-1", ""}));
}

TEST(FaceCoverage, WindingAndDegenerateFaces) {
    FaceEdges edges;
    const double x[3] = {0, 4, 0}, y[3] = {0, 0, 4};
    EXPECT_EQ(snap_face(x, y, &edges), Winding::kCounterClockwise);
    const double xr[3] = {0, 0, 4}, yr[3] = {0, 4, 0};
    EXPECT_EQ(snap_face(xr, yr, &edges), Winding::kClockwise);
    const double line_x[3] = {0, 1, 2}, line_y[3] = {0, 1, 2};
    EXPECT_EQ(snap_face(line_x, line_y, &edges), Winding::kDegenerate);
    // Corners that differ by less than half a step snap together.
    const double tiny_x[3] = {1, 1.001, 1}, tiny_y[3] = {1, 1, 1.001};
    EXPECT_EQ(snap_face(tiny_x, tiny_y, &edges), Winding::kDegenerate);
    const double far_x[3] = {0, 5e6, 0}, far_y[3] = {0, 0, 1};
    EXPECT_EQ(snap_face(far_x, far_y, &edges), Winding::kUncoverable);
    const double nan_x[3] = {0, kNaN, 0}, nan_y[3] = {0, 0, 1};
    EXPECT_EQ(snap_face(nan_x, nan_y, &edges), Winding::kUncoverable);
}

// Faces that share edges and corners written with the same numbers never both cover a sample,
// at any factor; the same face twice, in either winding, overlaps wherever it covers.
TEST(FaceCoverage, SharedEdgesAndCornersNeverOverlap) {
    std::mt19937 rng(0x5eedu);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    RenderSettings settings;
    settings.line_width = -10.0;  // no lines: faces alone
    for (int iteration = 0; iteration < 300; ++iteration) {
        settings.supersample = 1 << (iteration % 3);
        const int size = 3 + static_cast<int>(rng() % 20);
        // A fan of four to seven faces around one corner, their outer corners on a ring.
        const double cu = unit(rng), cv = unit(rng);
        const int faces = 4 + static_cast<int>(rng() % 4);
        std::vector<double> ring;
        for (int i = 0; i < faces; ++i) {
            const double angle = 6.283185307179586 * (i + 0.8 * unit(rng)) / faces;
            const double radius = 0.1 + unit(rng);
            ring.push_back(cu + radius * std::cos(angle));
            ring.push_back(cv + radius * std::sin(angle));
        }
        std::vector<double> uv;
        for (int i = 0; i < faces; ++i) {
            const int j = (i + 1) % faces;
            // Every other face in the other winding.
            const double a[2] = {ring[2 * i], ring[2 * i + 1]};
            const double b[2] = {ring[2 * j], ring[2 * j + 1]};
            if (i % 2 == 0) {
                uv.insert(uv.end(), {cu, cv, a[0], a[1], b[0], b[1]});
            } else {
                uv.insert(uv.end(), {b[0], b[1], cu, cv, a[0], a[1]});
            }
        }
        test::FaceCoverage bands, whole;
        test::render_in_bands(uv, size, settings, 0, Lookahead::kOnDemand, &bands);
        test::render_whole_canvas(uv, size, settings, &whole);
        ASSERT_EQ(bands.overlapped, 0u) << "iteration " << iteration;
        ASSERT_EQ(bands.covered, whole.covered) << "iteration " << iteration;
        ASSERT_EQ(whole.overlapped, 0u) << "iteration " << iteration;

        // One of them again, and once more reversed: two and three layers where it lies.
        const std::vector<double> one(uv.begin(), uv.begin() + 6);
        std::vector<double> twice = one;
        twice.insert(twice.end(), {one[4], one[5], one[2], one[3], one[0], one[1]});
        test::FaceCoverage single, doubled;
        test::render_in_bands(one, size, settings, 0, Lookahead::kOnDemand, &single);
        test::render_in_bands(twice, size, settings, 0, Lookahead::kOnDemand, &doubled);
        ASSERT_EQ(doubled.covered, single.covered) << "iteration " << iteration;
        ASSERT_EQ(doubled.overlapped, single.covered) << "iteration " << iteration;
    }
}

TEST(SamplePalette, StackedAlphaTable) {
    // fa = 128 (-fa 0.5): each face adds half of what is left, rounded.
    const std::uint8_t half[] = {0, 128, 192, 224, 240, 248, 252, 254, 255, 255};
    for (unsigned n = 0; n < 10; ++n) EXPECT_EQ(stacked_alpha(n, 128), half[n]) << n;
    EXPECT_EQ(stacked_alpha(1, 255), 255);
    EXPECT_EQ(stacked_alpha(300, 0), 0);
    // A small opacity stops short of 255, where the rounded step becomes 0.
    EXPECT_EQ(stacked_alpha(1, 3), 3);
    EXPECT_EQ(stacked_alpha(255, 3), stacked_alpha(100000, 3));
    EXPECT_LT(stacked_alpha(255, 3), 255);
}

TEST(SamplePalette, LineOverFaces) {
    WireframeStyle style;
    style.color = 0xFF0000;
    style.fill = true;
    style.fill_color = 0x0000FF;
    style.fill_alpha = 128;
    style.overlap = true;
    style.overlap_color = 0x00FF00;
    struct Case {
        std::uint8_t line_alpha;
        bool line;
        unsigned faces;
        std::uint8_t rgba[4];
    };
    const Case cases[] = {
        {255, false, 0, {0, 0, 0, 0}},
        {255, false, 1, {0, 0, 255, 128}},
        {255, false, 2, {0, 255, 0, 255}},    // an overlap, opaque
        {255, false, 300, {0, 255, 0, 255}},
        {255, true, 0, {255, 0, 0, 255}},
        {255, true, 1, {255, 0, 0, 255}},     // an opaque line hides what is under it
        // la = 128 over the fill at 128: D = 128·255 + 128·127 = 48896, alpha 192,
        // red (255·128·255 + 24448) / 48896 = 170, blue (255·128·127 + 24448) / 48896 = 85.
        {128, true, 1, {170, 0, 85, 192}},
        // Over nothing: the line colour at its own alpha.
        {128, true, 0, {255, 0, 0, 128}},
        // Over an overlap: D = 128·255 + 255·127 = 65025, alpha 255.
        {128, true, 2, {128, 127, 0, 255}},
        {0, true, 0, {0, 0, 0, 0}},           // an invisible line over nothing is nothing
        {0, true, 1, {0, 0, 255, 128}},
    };
    for (const Case& c : cases) {
        style.line_alpha = c.line_alpha;
        const SamplePalette palette(style);
        const std::uint8_t* p = palette.at(c.line, c.faces);
        EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(c.rgba, c.rgba + 4))
            << "la " << int{c.line_alpha} << " line " << c.line << " faces " << c.faces;
    }
}

TEST(UvReport, FiguresOnSmallLayouts) {
    // At size 4, factor 1, the scale is 3: the triangle covers the samples x + y < 3, 6 of 16.
    const std::vector<double> one = {0, 0, 1, 0, 0, 1};
    CanvasPlacement four;
    four.width = four.height = 4;
    UvReport report;
    count_triangles(one.data(), 1, nullptr, four, 1, &report);
    report.covered = 6, report.overlapped = 0, report.samples = 16;
    EXPECT_EQ(format_uv_report("a.dds.csv", report),
              "a.dds.csv: 1 tris, 0 degenerate, 0 mirrored, 0 corners outside 0..1, covered "
              "37.50%, overlapping 0.00%\n");

    // Mirrored, degenerate, far off, not finite, and corners outside the square.
    const std::vector<double> mixed = {
        0, 0, 1, 0, 0, 1,          // counter-clockwise
        0, 0, 1, 0, 1, 1,          // counter-clockwise
        0, 0, 0, 1, 1, 0,          // clockwise: the minority
        0, 0, 0.5, 0.5, 1, 1,      // a line: degenerate
        0, 0, 1e7, 0, 0, 1,        // beyond 2^30 steps: uncoverable, one corner outside
        kNaN, 0, 1, 0, 0, -0.5,    // not finite, and v below 0: two corners outside
    };
    UvReport figures;
    count_triangles(mixed.data(), 6, nullptr, four, 1, &figures);
    EXPECT_EQ(figures.triangles, 6u);
    EXPECT_EQ(figures.degenerate, 3u);
    EXPECT_EQ(figures.mirrored, 1u);
    EXPECT_EQ(figures.corners_outside, 3u);

    UvReport empty;
    EXPECT_EQ(format_uv_report("e", empty),
              "e: 0 tris, 0 degenerate, 0 mirrored, 0 corners outside 0..1, covered 0.00%, "
              "overlapping 0.00%\n");
}

}  // namespace
}  // namespace ostrel
