// Polygon triangulation in UV space: a fan for convex polygons (all turns one way, one full
// turn), ear clipping (testing ears against reflex corners only) for simple concave ones, and a
// fan as the fallback for degenerate ones.
#include "mesh/polygon_triangulation.h"

#include <cmath>
#include <numbers>

namespace ostrel {
namespace {

const double* at(const double* points, std::size_t corner) { return points + 2 * corner; }

// Twice the signed area of triangle a, b, c: positive when counter-clockwise.
double orient(const double* a, const double* b, const double* c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Twice the polygon's signed area (shoelace); not finite when a coordinate is not.
double doubled_area(const double* points, std::size_t corners) {
    double sum = 0.0;
    for (std::size_t i = 0; i < corners; ++i) {
        const double* a = at(points, i);
        const double* b = at(points, (i + 1) % corners);
        sum += a[0] * b[1] - b[0] * a[1];
    }
    return sum;
}

void fan(std::size_t first, std::size_t corners, std::vector<std::uint32_t>* triangles) {
    for (std::size_t k = first + 1; k + 1 < corners; ++k) {
        triangles->push_back(0);
        triangles->push_back(static_cast<std::uint32_t>(k));
        triangles->push_back(static_cast<std::uint32_t>(k + 1));
    }
}

// Convex (collinear corners allowed): no corner turns against the winding, no edge doubles back
// on the one before, and the turns add up to one full turn (a star polygon, whose turns all go
// one way, turns twice or more).
bool is_convex(const double* points, std::size_t corners, double sign) {
    double turning = 0.0;
    for (std::size_t i = 0; i < corners; ++i) {
        const double* a = at(points, (i + corners - 1) % corners);
        const double* b = at(points, i);
        const double* c = at(points, (i + 1) % corners);
        const double cross = orient(a, b, c) * sign;
        const double dot = (b[0] - a[0]) * (c[0] - b[0]) + (b[1] - a[1]) * (c[1] - b[1]);
        if (cross < 0.0 || (cross == 0.0 && dot < 0.0)) return false;
        turning += std::atan2(cross, dot);
    }
    // Each turn lies in [0, pi): the sum is a whole number of turns up to rounding.
    return std::abs(turning - 2.0 * std::numbers::pi) < 0.5 * std::numbers::pi;
}

bool on_segment(const double* a, const double* b, const double* p) {
    return std::fmin(a[0], b[0]) <= p[0] && p[0] <= std::fmax(a[0], b[0]) &&
           std::fmin(a[1], b[1]) <= p[1] && p[1] <= std::fmax(a[1], b[1]);
}

// Closed segments a-b and c-d share a point.
bool segments_meet(const double* a, const double* b, const double* c, const double* d) {
    const double d1 = orient(c, d, a);
    const double d2 = orient(c, d, b);
    const double d3 = orient(a, b, c);
    const double d4 = orient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        return true;
    }
    return (d1 == 0 && on_segment(c, d, a)) || (d2 == 0 && on_segment(c, d, b)) ||
           (d3 == 0 && on_segment(a, b, c)) || (d4 == 0 && on_segment(a, b, d));
}

// Simple: edges that follow one another meet only at their shared corner (no edge doubles back
// over the one before), and no other two edges meet at all.
bool is_simple(const double* points, std::size_t corners) {
    for (std::size_t i = 0; i < corners; ++i) {
        const double* a = at(points, i);
        const double* b = at(points, (i + 1) % corners);
        const double* c = at(points, (i + 2) % corners);
        const double dot = (b[0] - a[0]) * (c[0] - b[0]) + (b[1] - a[1]) * (c[1] - b[1]);
        if (orient(a, b, c) == 0.0 && dot < 0.0) return false;
        // Edge i against every later edge but its neighbours (edge 0's last neighbour is the
        // closing edge).
        const std::size_t last = i == 0 ? corners - 1 : corners;
        for (std::size_t j = i + 2; j < last; ++j) {
            if (segments_meet(a, b, at(points, j), at(points, (j + 1) % corners))) return false;
        }
    }
    return true;
}

class EarClipper {
public:
    EarClipper(const double* points, std::size_t corners, double sign,
               TriangulationScratch* scratch)
        : points_(points), sign_(sign), previous_(scratch->previous), next_(scratch->next),
          remaining_(corners) {
        previous_.resize(corners);
        next_.resize(corners);
        for (std::size_t i = 0; i < corners; ++i) {
            previous_[i] = static_cast<std::uint32_t>((i + corners - 1) % corners);
            next_[i] = static_cast<std::uint32_t>((i + 1) % corners);
        }
    }

    // Clips ears until a triangle is left; false when no ear could be found (rounding on a
    // nearly degenerate polygon), the rest then fanned.
    bool clip(std::vector<std::uint32_t>* triangles) {
        std::uint32_t corner = 0;
        std::size_t misses = 0;
        while (remaining_ > 3) {
            if (is_ear(corner)) {
                emit(corner, triangles);
                const std::uint32_t after = next_[corner];
                next_[previous_[corner]] = after;
                previous_[after] = previous_[corner];
                --remaining_;
                corner = after;
                misses = 0;
            } else {
                corner = next_[corner];
                if (++misses > remaining_) {
                    fan_rest(corner, triangles);
                    return false;
                }
            }
        }
        emit(corner, triangles);
        return true;
    }

private:
    double turn(std::uint32_t corner) const {
        return orient(at(points_, previous_[corner]), at(points_, corner),
                      at(points_, next_[corner])) *
               sign_;
    }

    // An ear: a corner that turns with the winding and whose triangle holds no other corner,
    // even on its border; or a corner in line with its neighbours, whose clipping takes no
    // area and changes no edge's course.
    bool is_ear(std::uint32_t corner) const {
        const double own = turn(corner);
        if (own < 0.0) return false;
        if (own == 0.0) return true;
        const std::uint32_t before = previous_[corner];
        const std::uint32_t after = next_[corner];
        const double* a = at(points_, before);
        const double* b = at(points_, corner);
        const double* c = at(points_, after);
        // Only a reflex (or straight) corner can lie in the triangle of a convex one.
        for (std::uint32_t other = next_[after]; other != before; other = next_[other]) {
            if (turn(other) > 0.0) continue;
            const double* p = at(points_, other);
            if (orient(a, b, p) * sign_ >= 0.0 && orient(b, c, p) * sign_ >= 0.0 &&
                orient(c, a, p) * sign_ >= 0.0) {
                return false;
            }
        }
        return true;
    }

    void emit(std::uint32_t corner, std::vector<std::uint32_t>* triangles) const {
        triangles->push_back(previous_[corner]);
        triangles->push_back(corner);
        triangles->push_back(next_[corner]);
    }

    void fan_rest(std::uint32_t first, std::vector<std::uint32_t>* triangles) const {
        for (std::uint32_t k = next_[first]; next_[k] != first; k = next_[k]) {
            triangles->push_back(first);
            triangles->push_back(k);
            triangles->push_back(next_[k]);
        }
    }

    const double* points_;
    double sign_;
    std::vector<std::uint32_t>& previous_;
    std::vector<std::uint32_t>& next_;
    std::size_t remaining_;
};

}  // namespace

bool triangulate_polygon(const double* points, std::size_t corners,
                         std::vector<std::uint32_t>* triangles, TriangulationScratch* scratch) {
    if (corners < 3) return false;
    const double area = doubled_area(points, corners);
    if (!std::isfinite(area) || area == 0.0) {
        fan(0, corners, triangles);
        return false;
    }
    const double sign = area > 0.0 ? 1.0 : -1.0;
    if (corners == 3 || is_convex(points, corners, sign)) {
        fan(0, corners, triangles);
        return true;
    }
    if (corners > kLargestClippedPolygon || !is_simple(points, corners)) {
        fan(0, corners, triangles);
        return false;
    }
    return EarClipper(points, corners, sign, scratch).clip(triangles);
}

}  // namespace ostrel
