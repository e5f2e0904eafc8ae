// Gaps between UV islands, in texels: the least one, and every pair closer than a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/islands.h"
#include "platform/working_memory.h"
#include "plan/canvas.h"

namespace ostrel {

// Corners further than this many texels from the origin (in x or y) leave their triangle out
// of the gaps, as corners that are not finite do: the arithmetic then never overflows.
inline constexpr double kLargestGapTexel = 0x1p40;

// A pair of islands a < b whose gap is above 0, with the closest points that give it.
struct IslandGap {
    std::uint32_t a = 0, b = 0;
    double gap = 0.0;                  // texels
    std::uint32_t triangle_a = 0;      // the triangles whose distance it is
    std::uint32_t triangle_b = 0;
    double a_x = 0.0, a_y = 0.0;       // closest point on island a, texels (s × W, t × H)
    double b_x = 0.0, b_y = 0.0;       // and on island b
    double a_s = 0.0, a_t = 0.0;       // the same points in drawing coordinates: x / W, y / H
    double b_s = 0.0, b_t = 0.0;
};

// The most pairs of islands that a gap search keeps: pairs that touch, and pairs within the
// limit (or, for the least gap alone, its probe radius). A layout with more, such as thousands
// of islands heaped on one another, would take time and memory that grow with their square.
inline constexpr std::uint64_t kMostGapPairs = std::uint64_t{1} << 22;

struct GapResult {
    // More than kMostGapPairs pairs of islands touch or lie within reach: the search gave up,
    // and nothing below holds.
    bool too_many_pairs = false;
    bool has_least = false;  // some pair of islands has a gap above 0
    double least = 0.0;      // the least such gap, texels
    std::uint32_t least_a = 0, least_b = 0;  // its pair, a < b
    WorkingVector<IslandGap> close;  // every pair with 0 < gap < limit, in order of (a, b)
    std::uint64_t left_out = 0;    // triangles considered that were left out (corners unusable)
};

// Texel positions of triangle t's corners: x = s × width, y = t × height, s and t from
// drawing_coordinates (plan/canvas.h), each product in double. Six doubles into xy.
void texel_corners(const double* uv, std::size_t t, const CanvasPlacement& placement,
                   double* xy);

// Gaps between the islands of islands.island (find_islands over the same uv), over the
// triangles that `members` lists (all triangles when it is null; indices at or past
// `triangles`, or whose island is not 1 … islands.count, are ignored), their corners at
// texel_corners. Triangles with a corner whose texel position is not finite or lies beyond
// kLargestGapTexel are left out (and counted in left_out). A UDIM tile passes its members and
// its placement; the islands keep the file's numbering.
//
// The gap between islands a and b is the least triangle_distance(ta, tb) over their triangles
// ta of a and tb of b, always called with the lower island's triangle first. A pair with a
// gap of 0 (they touch, overlap or one holds the other) takes no part. The least gap goes to
// the pair with the lowest (a, b) among equals; a close pair's points come from its lowest
// (triangle_a, triangle_b) among the triangle pairs at its gap. So the result is exactly what
// the same definition evaluated over all triangle pairs gives.
//
// Candidate pairs come from a bounding-volume tree over the triangles (each island in
// subtrees of its own, islands in Z-order; triangles whose boxes span more than a few times
// the median extent, such as long seams, in a tree of their own, walked against itself and
// then each of its leaves down the other), walked against itself: once for the pairs that
// touch (boxes meeting) and those closer than the limit, then, when no pair is, a
// branch-and-bound search for the least gap. Subtrees of one island, of two islands that
// touch, and of two islands already known to have a nearer pair, are passed over whole; the
// walk goes down to pairs of leaves, except that a large triangle's leaf goes down the small
// ones' tree triangle by triangle, only where their edges' normals do not separate them from a
// node. Every bound keeps a margin for rounding, so no pair whose computed
// distance could decide the result is passed over. A limit that is not above 0
// (or NaN) lists nothing. Time grows with the triangle pairs closer than the limit, and with
// the triangle pairs within rounding of the least gap (many islands exactly as far apart, as
// a packer leaves them, are all measured); the list holds up to one entry per pair of islands,
// so a limit far beyond the islands' spacing lists them all.
//
// With `threads` above 1 the first walk is cut into tasks that as many walkers (at most 8) take
// in turn, each on a thread of its own (this one among them) and with its own knowledge of the
// pairs; their findings are merged, so the result is the same at any number.
//
// When more than `most_pairs` pairs of islands touch or lie within the limit, the search stops
// and says only too_many_pairs (the same at any number of threads). May throw std::bad_alloc.
GapResult find_closest_islands(const double* uv, std::size_t triangles,
                               const IslandMap& islands, const CanvasPlacement& placement,
                               const std::vector<std::uint32_t>* members, double limit,
                               unsigned threads = 1, std::uint64_t most_pairs = kMostGapPairs);

// The least gap alone, as find_closest_islands gives it (has_least, least, least_a, least_b,
// left_out; close is empty): the pairs within a small probe radius are measured first, and only
// when none is apart and that near does the branch-and-bound search run. A pair found within the
// radius proves the least below it, and every pair that could beat it was measured with it.
// `threads`, `most_pairs` and too_many_pairs as for find_closest_islands. May throw
// std::bad_alloc.
GapResult find_least_gap(const double* uv, std::size_t triangles, const IslandMap& islands,
                         const CanvasPlacement& placement,
                         const std::vector<std::uint32_t>* members, unsigned threads = 1,
                         std::uint64_t most_pairs = kMostGapPairs);

}  // namespace ostrel
