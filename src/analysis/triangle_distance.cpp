// Triangle-to-triangle distance: exact intersection and containment tests with orientation
// predicates, then the least corner-to-edge distance (the closest points of two disjoint convex
// polygons include a corner of one of them).
#include "analysis/triangle_distance.h"

#include <cmath>
#include <initializer_list>

#include "analysis/exact_orientation.h"

namespace ostrel {
namespace {

int orient(const double* p, const double* q, const double* r) {
    return orientation(p[0], p[1], q[0], q[1], r[0], r[1]);
}

// r, collinear with p and q, lies within their bounding box, so on the segment p–q.
bool within_box(const double* p, const double* q, const double* r) {
    return std::fmin(p[0], q[0]) <= r[0] && r[0] <= std::fmax(p[0], q[0]) &&
           std::fmin(p[1], q[1]) <= r[1] && r[1] <= std::fmax(p[1], q[1]);
}

// Segments p–q and r–s share a point; either may be a single point (p = q).
bool segments_meet(const double* p, const double* q, const double* r, const double* s) {
    const int o1 = orient(p, q, r);
    const int o2 = orient(p, q, s);
    const int o3 = orient(r, s, p);
    const int o4 = orient(r, s, q);
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && within_box(p, q, r)) return true;
    if (o2 == 0 && within_box(p, q, s)) return true;
    if (o3 == 0 && within_box(r, s, p)) return true;
    if (o4 == 0 && within_box(r, s, q)) return true;
    return false;
}

// Point p lies inside or on triangle t, whose corners wind `winding` (not 0).
bool inside(const double* t, int winding, const double* p) {
    for (int i = 0; i < 3; ++i) {
        const int side = orient(t + 2 * i, t + 2 * ((i + 1) % 3), p);
        if (side != 0 && side != winding) return false;
    }
    return true;
}

bool triangles_meet(const double* a, const double* b) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (segments_meet(a + 2 * i, a + 2 * ((i + 1) % 3), b + 2 * j,
                              b + 2 * ((j + 1) % 3))) {
                return true;
            }
        }
    }
    // No edges meet: one triangle can still hold the other whole.
    const int winding_b = orient(b, b + 2, b + 4);
    if (winding_b != 0 && inside(b, winding_b, a)) return true;
    const int winding_a = orient(a, a + 2, a + 4);
    return winding_a != 0 && inside(a, winding_a, b);
}

// Squared distance from p to segment e0–e1 and the closest point, the segment's parameter
// clamped so that the ends are returned exactly.
double point_segment(const double* p, const double* e0, const double* e1, double* closest) {
    const double dx = e1[0] - e0[0];
    const double dy = e1[1] - e0[1];
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    if (length2 > 0.0) t = ((p[0] - e0[0]) * dx + (p[1] - e0[1]) * dy) / length2;
    if (!(t > 0.0)) {
        closest[0] = e0[0];
        closest[1] = e0[1];
    } else if (t >= 1.0) {
        closest[0] = e1[0];
        closest[1] = e1[1];
    } else {
        closest[0] = e0[0] + t * dx;
        closest[1] = e0[1] + t * dy;
    }
    const double ex = p[0] - closest[0];
    const double ey = p[1] - closest[1];
    return ex * ex + ey * ey;
}

}  // namespace

double separated_triangle_distance(const double* a, const double* b, double* point_a,
                                   double* point_b) {
    double best = INFINITY;
    double best_a[2] = {a[0], a[1]};
    double best_b[2] = {a[0], a[1]};
    for (int side = 0; side < 2; ++side) {
        const double* corners = side == 0 ? a : b;
        const double* edges = side == 0 ? b : a;
        for (int i = 0; i < 3; ++i) {
            const double* p = corners + 2 * i;
            for (int j = 0; j < 3; ++j) {
                double closest[2];
                const double d2 =
                    point_segment(p, edges + 2 * j, edges + 2 * ((j + 1) % 3), closest);
                if (!(d2 < best)) continue;
                best = d2;
                const double* on_a = side == 0 ? p : closest;
                const double* on_b = side == 0 ? closest : p;
                best_a[0] = on_a[0];
                best_a[1] = on_a[1];
                best_b[0] = on_b[0];
                best_b[1] = on_b[1];
            }
        }
    }
    if (point_a != nullptr) {
        point_a[0] = best_a[0];
        point_a[1] = best_a[1];
    }
    if (point_b != nullptr) {
        point_b[0] = best_b[0];
        point_b[1] = best_b[1];
    }
    return std::sqrt(best);
}

double triangle_distance(const double* a, const double* b, double* point_a, double* point_b) {
    if (triangles_meet(a, b)) {
        for (double* point : {point_a, point_b}) {
            if (point == nullptr) continue;
            point[0] = a[0];
            point[1] = a[1];
        }
        return 0.0;
    }
    return separated_triangle_distance(a, b, point_a, point_b);
}

}  // namespace ostrel
