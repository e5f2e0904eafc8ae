// The distance between two triangles of the plane, each given by its three corners.
#pragma once

namespace ostrel {

// The least Euclidean distance between any point of triangle a and any point of triangle b,
// each six doubles (x0 y0 x1 y1 x2 y2), corners finite. A triangle whose corners are collinear
// is the segment (or point) they span.
//
// 0 exactly when the triangles meet: two edges intersect or touch (decided with exact
// orientation tests), or a corner of one lies inside or on the other (which is not tested
// against a degenerate triangle: its edges decide). Otherwise the least of the 18 distances
// from a corner of one to an edge of the other, in the order: a's corners 0, 1, 2 against b's
// edges 0→1, 1→2, 2→0, then b's corners against a's edges; the first least squared distance
// wins and the result is its square root (which may round to 0 for triangles closer than about
// 1e-154 that do not meet). The arithmetic is fixed, so the same two arguments in the same
// order always give the same bits; swapping them may change the last bits of the result.
//
// *point_a and *point_b (two doubles each, may be null) receive the closest points, on a and on
// b; when the triangles meet both receive a's corner 0.
double triangle_distance(const double* a, const double* b, double* point_a, double* point_b);

// The same as triangle_distance for two triangles known not to meet (the caller has seen
// triangle_distance return a nonzero value for them, or for every pair of their islands):
// only the 18 corner-to-edge distances.
double separated_triangle_distance(const double* a, const double* b, double* point_a,
                                   double* point_b);

}  // namespace ostrel
