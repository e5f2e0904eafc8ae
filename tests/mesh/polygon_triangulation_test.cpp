// Polygon triangulation: the triangles cover each polygon exactly once, checked against an
// even-odd point-in-polygon test on a grid of samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mesh/polygon_triangulation.h"

namespace ostrel {
namespace {

using Points = std::vector<double>;  // u, t per corner

// The even-odd rule: a ray to the right crosses the boundary an odd number of times.
bool inside_polygon(const Points& p, double x, double y) {
    const std::size_t n = p.size() / 2;
    bool inside = false;
    // j trails i by one and starts at the last corner, so the closing edge is the first one
    // tested. With no corners n - 1 wraps round, but then the body does not run.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // A corner exactly at height y counts as not above it, so a boundary passing through that
        // corner is not counted twice. The first condition also means yi != yj, which keeps the
        // division defined. For the edge between (0.9, 0.1) and (0.5, 0.9) at y = 0.5 the crossing
        // is at x = 0.7.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// Accepts either winding and leaves out points on an edge. The three side values add up to twice
// the signed area, so a flat triangle, where they cancel, covers no sample.
bool inside_triangle(const Points& p, const std::uint32_t* t, double x, double y) {
    auto side = [&](std::uint32_t a, std::uint32_t b) {
        return (p[2 * b] - p[2 * a]) * (y - p[2 * a + 1]) -
               (p[2 * b + 1] - p[2 * a + 1]) * (x - p[2 * a]);
    };
    const double s0 = side(t[0], t[1]), s1 = side(t[1], t[2]), s2 = side(t[2], t[0]);
    return (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
}

// t holds corner numbers, so each is doubled to reach its pair in p. The result is positive when
// the corners run counter-clockwise with the second coordinate upwards.
double signed_area(const Points& p, const std::uint32_t* t) {
    return 0.5 * ((p[2 * t[1]] - p[2 * t[0]]) * (p[2 * t[2] + 1] - p[2 * t[0] + 1]) -
                  (p[2 * t[1] + 1] - p[2 * t[0] + 1]) * (p[2 * t[2]] - p[2 * t[0]]));
}

// Sums the cross products of neighbouring corners, the last one paired with the first. The square
// from 0.25 to 0.75 gives 0.25, and -0.25 when its corners are reversed.
double polygon_area(const Points& p) {
    double sum = 0;
    const std::size_t n = p.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        sum += p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
    }
    return 0.5 * sum;
}

// Every sample inside the polygon lies in exactly one triangle, every sample outside in none,
// and every triangle is wound as the polygon (or has no area).
void expect_exact_cover(const Points& p, const std::vector<std::uint32_t>& triangles,
                        const std::string& what) {
    // n corners give n - 2 triangles: the L shape has 6 corners, so 4 triangles and 12 indices.
    // This has to be an ASSERT, because the loops below read the indices in threes.
    ASSERT_EQ(triangles.size(), 3 * (p.size() / 2 - 2)) << what;
    const double area = polygon_area(p);
    double sum = 0;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const double a = signed_area(p, &triangles[t]);
        // The product is negative only when the two signs differ, so a flat triangle between
        // collinear corners passes with 0.
        EXPECT_GE(a * area, 0.0) << what << ": triangle " << t / 3 << " wound the other way";
        sum += a;
    }
    // Equal areas alone would miss an overlap that makes up for a gap of the same size, which is
    // why the samples follow.
    EXPECT_NEAR(sum, area, 1e-12) << what;
    // Samples at offsets that no corner on a 1/1024 grid lines up with.
    constexpr int kSamples = 97;
    // The samples reach slightly beyond the unit square, x from about -0.007 to 1.003, so points
    // outside are tested too.
    for (int i = 0; i < kSamples; ++i) {
        for (int j = 0; j < kSamples; ++j) {
            const double x = -0.01 + (i + 0.318309886) / kSamples * 1.02;
            const double y = -0.01 + (j + 0.577215664) / kSamples * 1.02;
            // Counts the covering triangles instead of stopping at the first: 2 reveals an
            // overlap, and 0 inside the polygon a gap.
            int covering = 0;
            for (std::size_t t = 0; t < triangles.size(); t += 3) {
                covering += inside_triangle(p, &triangles[t], x, y) ? 1 : 0;
            }
            ASSERT_EQ(covering, inside_polygon(p, x, y) ? 1 : 0)
                << what << ": sample " << x << ", " << y;
        }
    }
}

Points reversed(const Points& p) {
    Points r;
    // The test i-- > 0 lets an unsigned index run down to 0 without wrapping inside the body.
    // Corners move as pairs, so only the winding changes.
    for (std::size_t i = p.size() / 2; i-- > 0;) r.insert(r.end(), {p[2 * i], p[2 * i + 1]});
    return r;
}

TEST(PolygonTriangulation, SimplePolygonsCoveredOnce) {
    const struct {
        const char* name;
        Points points;
    } kCases[] = {
        {"triangle", {0.1, 0.1, 0.9, 0.1, 0.5, 0.9}},
        {"square", {0.25, 0.25, 0.75, 0.25, 0.75, 0.75, 0.25, 0.75}},
        {"L shape", {0.1, 0.1, 0.9, 0.1, 0.9, 0.4, 0.4, 0.4, 0.4, 0.9, 0.1, 0.9}},
        {"chevron", {0.1, 0.1, 0.5, 0.5, 0.9, 0.1, 0.5, 0.9}},
        {"dart, reflex corner first", {0.5, 0.5, 0.9, 0.1, 0.5, 0.9, 0.1, 0.1}},
        {"comb",
         {0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.8, 0.9, 0.8, 0.3, 0.7, 0.3, 0.7, 0.9, 0.6, 0.9, 0.6,
          0.3, 0.5, 0.3, 0.5, 0.9, 0.4, 0.9, 0.4, 0.3, 0.3, 0.3, 0.3, 0.9, 0.1, 0.9}},
        {"collinear corners",
         {0.1, 0.1, 0.5, 0.1, 0.9, 0.1, 0.9, 0.5, 0.5, 0.5, 0.5, 0.9, 0.1, 0.9, 0.1, 0.5}},
        {"spiral",
         {0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.3, 0.9, 0.3, 0.3, 0.7, 0.3, 0.7, 0.7, 0.5, 0.7, 0.5,
          0.5, 0.6, 0.5, 0.6, 0.4, 0.4, 0.4, 0.4, 0.8, 0.8, 0.8, 0.8, 0.2, 0.2, 0.2, 0.2, 0.9,
          0.1, 0.9}},
    };
    // One scratch serves all the calls, so a result that depended on leftovers of the previous
    // polygon would fail here.
    TriangulationScratch scratch;
    for (const auto& c : kCases) {
        for (const Points& p : {c.points, reversed(c.points)}) {
            std::vector<std::uint32_t> triangles;
            EXPECT_TRUE(triangulate_polygon(p.data(), p.size() / 2, &triangles, &scratch))
                << c.name;
            expect_exact_cover(p, triangles, c.name);
        }
    }
}

// Star-shaped polygons around the centre, corners on the 1/1024 grid: simple, mostly concave.
TEST(PolygonTriangulation, RandomStarPolygonsCoveredOnce) {
    // The seed fixes the engine's numbers, but the distributions may turn them into different
    // values in another standard library, so the polygons can differ between platforms.
    std::mt19937 random(20261216);
    TriangulationScratch scratch;
    int clipped = 0;
    constexpr int kPolygons = 150;
    for (int k = 0; k < kPolygons; ++k) {
        const int n = 4 + static_cast<int>(random() % 40);
        Points p;
        for (int i = 0; i < n; ++i) {
            // Each corner stays within the first 0.8 of its own sector, so the angles keep rising.
            // Even with n = 4 two neighbours are at most 1.8 sectors apart, 162 degrees, so the
            // centre stays inside.
            const double angle = (i + 0.8 * std::uniform_real_distribution<>(0, 1)(random)) *
                                 2 * 3.141592653589793 / n;
            const double radius = std::uniform_real_distribution<>(0.05, 0.45)(random);
            p.push_back(std::round((0.5 + radius * std::cos(angle)) * 1024) / 1024);
            p.push_back(std::round((0.5 + radius * std::sin(angle)) * 1024) / 1024);
        }
        std::vector<std::uint32_t> triangles;
        if (triangulate_polygon(p.data(), n, &triangles, &scratch)) {
            ++clipped;
            expect_exact_cover(p, triangles, "star " + std::to_string(k));
        } else {
            // A refusal is allowed here, but the output must still hold n - 2 triangles.
            EXPECT_EQ(triangles.size(), 3u * (n - 2)) << "star " << k;
        }
    }
    // Only rounding to the grid can make one of them touch itself.
    EXPECT_GE(clipped, kPolygons * 9 / 10);
}

TEST(PolygonTriangulation, DegeneratePolygonsAreFanned) {
    const struct {
        const char* name;
        Points points;
    } kCases[] = {
        {"flat triangle", {0, 0, 0.5, 0.5, 1, 1}},
        {"all in a line", {0, 0, 0.25, 0, 0.5, 0, 1, 0}},
        {"bow tie", {0.1, 0.1, 0.9, 0.9, 0.9, 0.1, 0.1, 0.9}},
        {"figure eight, one lobe larger", {0, 0, 1, 1, 1, 0, 0.25, 0.75, 0, 1}},
        {"not finite", {0, 0, NAN, 0, 1, 1, 0, 1}},
        {"infinite", {0, 0, INFINITY, 0, 1, 1, 0, 1}},
        {"touching itself", {0.1, 0.1, 0.9, 0.1, 0.5, 0.5, 0.9, 0.9, 0.1, 0.9, 0.5, 0.5}},
        {"pentagram",
         {0.5, 1.0, 0.2, 0.0, 1.0, 0.6, 0.0, 0.6, 0.8, 0.0}},
    };
    TriangulationScratch scratch;
    for (const auto& c : kCases) {
        const std::size_t n = c.points.size() / 2;
        std::vector<std::uint32_t> triangles;
        EXPECT_FALSE(triangulate_polygon(c.points.data(), n, &triangles, &scratch)) << c.name;
        std::vector<std::uint32_t> fan;
        // Builds the expected fan from corner 0: five corners give 0 1 2, 0 2 3, 0 3 4. The
        // function returns false for these shapes and still has to fill in this list.
        for (std::uint32_t k = 1; k + 1 < n; ++k) fan.insert(fan.end(), {0, k, k + 1});
        EXPECT_EQ(triangles, fan) << c.name;
    }
}

TEST(PolygonTriangulation, ConvexPolygonsAreFannedFromTheFirstCorner) {
    Points hexagon;
    for (int i = 0; i < 6; ++i) {
        hexagon.push_back(std::round((0.5 + 0.4 * std::cos(i * 3.141592653589793 / 3)) * 1024) /
                          1024);
        hexagon.push_back(std::round((0.5 + 0.4 * std::sin(i * 3.141592653589793 / 3)) * 1024) /
                          1024);
    }
    TriangulationScratch scratch;
    std::vector<std::uint32_t> triangles;
    EXPECT_TRUE(triangulate_polygon(hexagon.data(), 6, &triangles, &scratch));
    // Compares the exact indices, so the order of the triangles and their starting corner are
    // fixed as well as the cover.
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
}

// A concave polygon past the clipping limit is fanned and said degenerate; a convex one of the
// same size is still covered once.
TEST(PolygonTriangulation, LargePolygons) {
    const std::size_t n = kLargestClippedPolygon + 1;
    Points convex;
    Points concave;
    for (std::size_t i = 0; i < n; ++i) {
        const double angle = i * 2 * 3.141592653589793 / n;
        // Alternating radii make every second corner a reflex one, which rules out the plain fan
        // that serves the convex polygon.
        const double r = (i % 2 == 0) ? 0.45 : 0.3;
        convex.insert(convex.end(), {0.5 + 0.45 * std::cos(angle), 0.5 + 0.45 * std::sin(angle)});
        concave.insert(concave.end(), {0.5 + r * std::cos(angle), 0.5 + r * std::sin(angle)});
    }
    TriangulationScratch scratch;
    std::vector<std::uint32_t> triangles;
    EXPECT_TRUE(triangulate_polygon(convex.data(), n, &triangles, &scratch));
    EXPECT_EQ(triangles.size(), 3 * (n - 2));
    triangles.clear();
    EXPECT_FALSE(triangulate_polygon(concave.data(), n, &triangles, &scratch));
    EXPECT_EQ(triangles.size(), 3 * (n - 2));
    // The same shape just within the limit is clipped.
    Points smaller(concave.begin(), concave.begin() + 2 * (kLargestClippedPolygon - 1));
    triangles.clear();
    // smaller has two corners fewer than concave, one below the limit, so its closing edge spans
    // three angle steps instead of one.
    EXPECT_TRUE(triangulate_polygon(smaller.data(), smaller.size() / 2, &triangles, &scratch));
    expect_exact_cover(smaller, triangles, "large star");
}

}  // namespace
}  // namespace ostrel
