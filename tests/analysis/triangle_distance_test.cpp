// Triangle-to-triangle distance: hand-worked cases (apart, touching, overlapping, contained,
// degenerate), the exact orientation near collinearity, and an independent long double
// segment-by-segment reference on random pairs.
#include "analysis/triangle_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/exact_orientation.h"

namespace ostrel {
namespace {

struct DistanceCase {
    const char* name;
    double a[6];
    double b[6];
    double distance;
    double point_a[2];  // checked when the distance is above 0
    double point_b[2];
};

TEST(TriangleDistance, HandWorkedCases) {
    const DistanceCase cases[] = {
        {"apart along x", {0, 0, 1, 0, 0, 1}, {3, 0, 4, 0, 3, 1}, 2, {1, 0}, {3, 0}},
        {"corner to corner diagonally", {0, 0, 1, 0, 1, 1}, {4, 5, 5, 5, 5, 6}, 5, {1, 1}, {4, 5}},
        {"corner to edge", {0, 0, 2, 0, 1, 1}, {1, 3, 0, 4, 2, 4}, 2, {1, 1}, {1, 3}},
        {"parallel edges", {0, 0, 4, 0, 2, 1}, {1, -3, 3, -3, 2, -5}, 3, {1, 0}, {1, -3}},
        {"shared corner", {0, 0, 1, 0, 0, 1}, {1, 0, 2, 0, 2, 1}, 0, {}, {}},
        {"shared edge", {0, 0, 1, 0, 0, 1}, {1, 0, 0, 1, 1, 1}, 0, {}, {}},
        {"crossing", {0, 0, 4, 0, 2, 4}, {0, 3, 4, 3, 2, -1}, 0, {}, {}},
        {"a inside b", {1, 1, 2, 1, 1, 2}, {0, 0, 10, 0, 0, 10}, 0, {}, {}},
        {"b inside a", {0, 0, 10, 0, 0, 10}, {1, 1, 2, 1, 1, 2}, 0, {}, {}},
        {"corner on edge", {0, 0, 2, 0, 1, 1}, {1, 0, 2, -1, 0, -1}, 0, {}, {}},
        {"segment inside", {1, 1, 2, 2, 3, 3}, {0, 0, 10, 0, 0, 10}, 0, {}, {}},
        {"point inside", {1, 1, 1, 1, 1, 1}, {0, 0, 10, 0, 0, 10}, 0, {}, {}},
        {"point on a segment", {2, 2, 2, 2, 2, 2}, {0, 0, 4, 4, 4, 4}, 0, {}, {}},
        {"point off a segment", {0, 4, 0, 4, 0, 4}, {0, 0, 4, 4, 4, 4}, std::sqrt(8.0), {0, 4},
         {2, 2}},
        {"collinear segments apart", {0, 0, 1, 0, 1, 0}, {3, 0, 5, 0, 4, 0}, 2, {1, 0}, {3, 0}},
        {"collinear segments overlapping", {0, 0, 3, 0, 3, 0}, {2, 0, 5, 0, 4, 0}, 0, {}, {}},
        {"two points", {0, 0, 0, 0, 0, 0}, {3, 4, 3, 4, 3, 4}, 5, {0, 0}, {3, 4}},
    };
    for (const DistanceCase& c : cases) {
        double pa[2], pb[2];
        const double d = triangle_distance(c.a, c.b, pa, pb);
        EXPECT_EQ(d, c.distance) << c.name;
        if (c.distance > 0.0) {
            EXPECT_EQ(pa[0], c.point_a[0]) << c.name;
            EXPECT_EQ(pa[1], c.point_a[1]) << c.name;
            EXPECT_EQ(pb[0], c.point_b[0]) << c.name;
            EXPECT_EQ(pb[1], c.point_b[1]) << c.name;
            EXPECT_EQ(separated_triangle_distance(c.a, c.b, nullptr, nullptr), d) << c.name;
        }
    }
}

// Points a hair's breadth off a line are told apart from points on it, where the plain
// double determinant rounds to the wrong sign or to 0.
TEST(ExactOrientation, NearlyCollinear) {
    EXPECT_EQ(orientation(0, 0, 1, 1, 0.5, 0.5), 0);
    EXPECT_EQ(orientation(0, 0, 1, 1, 0.5, std::nextafter(0.5, 1.0)), 1);
    EXPECT_EQ(orientation(0, 0, 1, 1, 0.5, std::nextafter(0.5, 0.0)), -1);
    // 0.1 and 0.3 are not exact: (0.1, 0.1)–(0.3, 0.3) is still the line y = x exactly.
    EXPECT_EQ(orientation(0.1, 0.1, 0.3, 0.3, 12345.678, 12345.678), 0);
    // A point whose coordinates need the full 106-bit products to be placed.
    const double big = 0x1p52 + 1;
    EXPECT_EQ(orientation(0, 0, big, big - 1, big + 1, big), 1);
    EXPECT_EQ(orientation(0, 0, big - 1, big, big, big + 1), -1);
    // Far from 1, within the exact range, and scaled beyond it.
    EXPECT_EQ(orientation(0, 0, 0x1p300, 0x1p300, 0x1p299, std::nextafter(0x1p299, 0.0)), -1);
    EXPECT_EQ(orientation(0, 0, 0x1p600, 0x1p600, 0x1p599, std::nextafter(0x1p599, 0.0)), -1);
    EXPECT_EQ(orientation(0, 0, 0x1p-500, 0x1p-500, 0x1p-501, 0x1p-502), -1);
    // Not finite: no side.
    EXPECT_EQ(orientation(0, 0, INFINITY, 0, 0, 1), 0);
    EXPECT_EQ(orientation(0, 0, 1, 0, NAN, 1), 0);
}

// An independent reference: the least of the nine segment-to-segment distances in long
// double, each from the closed-form clamped projections, 0 when segments cross (long double
// orientation signs, far from 0 for these coordinates) or a corner lies inside.
long double point_segment_ld(const double* p, const double* a, const double* b) {
    const long double dx = static_cast<long double>(b[0]) - a[0];
    const long double dy = static_cast<long double>(b[1]) - a[1];
    const long double len2 = dx * dx + dy * dy;
    long double t = len2 > 0 ? ((p[0] - static_cast<long double>(a[0])) * dx +
                                (p[1] - static_cast<long double>(a[1])) * dy) /
                                   len2
                             : 0;
    t = std::fmin(std::fmax(t, 0.0L), 1.0L);
    const long double ex = p[0] - (a[0] + t * dx);
    const long double ey = p[1] - (a[1] + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

long double cross_ld(const double* a, const double* b, const double* c) {
    return (static_cast<long double>(b[0]) - a[0]) * (static_cast<long double>(c[1]) - a[1]) -
           (static_cast<long double>(b[1]) - a[1]) * (static_cast<long double>(c[0]) - a[0]);
}

bool inside_ld(const double* t, const double* p) {
    const long double area = cross_ld(t, t + 2, t + 4);
    if (area == 0) return false;
    for (int i = 0; i < 3; ++i) {
        if (cross_ld(t + 2 * i, t + 2 * ((i + 1) % 3), p) * area < 0) return false;
    }
    return true;
}

long double reference_distance(const double* a, const double* b) {
    if (inside_ld(b, a) || inside_ld(a, b)) return 0;
    long double best = INFINITY;
    for (int i = 0; i < 3; ++i) {
        const double* a0 = a + 2 * i;
        const double* a1 = a + 2 * ((i + 1) % 3);
        for (int j = 0; j < 3; ++j) {
            const double* b0 = b + 2 * j;
            const double* b1 = b + 2 * ((j + 1) % 3);
            const long double o1 = cross_ld(a0, a1, b0), o2 = cross_ld(a0, a1, b1);
            const long double o3 = cross_ld(b0, b1, a0), o4 = cross_ld(b0, b1, a1);
            if (((o1 < 0 && o2 > 0) || (o1 > 0 && o2 < 0)) &&
                ((o3 < 0 && o4 > 0) || (o3 > 0 && o4 < 0))) {
                return 0;
            }
            best = std::fmin(best, std::fmin(std::fmin(point_segment_ld(a0, b0, b1),
                                                       point_segment_ld(a1, b0, b1)),
                                             std::fmin(point_segment_ld(b0, a0, a1),
                                                       point_segment_ld(b1, a0, a1))));
        }
    }
    return best;
}

TEST(TriangleDistance, MatchesLongDoubleReference) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    int apart = 0, meeting = 0;
    for (int round = 0; round < 20000; ++round) {
        double a[6], b[6];
        for (double& x : a) x = coordinate(random);
        for (double& x : b) x = coordinate(random) * 0.5 + (round % 3) * 30.0;
        double pa[2], pb[2];
        const double d = triangle_distance(a, b, pa, pb);
        const long double ref = reference_distance(a, b);
        if (ref == 0) {
            EXPECT_EQ(d, 0.0) << "round " << round;
            ++meeting;
            continue;
        }
        ++apart;
        ASSERT_NEAR(d, static_cast<double>(ref), 1e-9) << "round " << round;
        // The points lie that far apart.
        EXPECT_NEAR(std::hypot(pa[0] - pb[0], pa[1] - pb[1]), d, 1e-9) << "round " << round;
    }
    EXPECT_GT(apart, 1000);
    EXPECT_GT(meeting, 1000);
}

}  // namespace
}  // namespace ostrel
