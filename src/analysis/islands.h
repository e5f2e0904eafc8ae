// UV islands: triangles joined through shared edges, their border edges, and their colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/working_memory.h"

namespace ostrel {

// An edge with triangles on one side of it only, as the first triangle that has it gives it:
// the segment from that triangle's corner `edge` to its corner (edge + 1) mod 3.
// Its end points are that triangle's corners: a million border edges take eight megabytes.
struct BorderEdge {
    std::uint32_t triangle = 0;  // the first triangle, in file order, with this edge
    int edge = 0;                // 0, 1 or 2
};

struct IslandMap {
    WorkingVector<std::uint32_t> island;  // per triangle: 1, 2, …, in order of first triangle
    std::uint32_t count = 0;            // the number of islands
    WorkingVector<BorderEdge> border;     // in order of first occurrence (triangle, then edge)
    // Per triangle, bit k set when its edge from corner k to corner (k + 1) mod 3 is a border
    // edge (any occurrence of one, not only the first that `border` lists).
    WorkingVector<std::uint8_t> border_sides;
};

// Finds the islands of the triangles of uv (six doubles a triangle: u0 v0 u1 v1 u2 v2), hashing
// corners and edges: expected time linear in the triangles.
//
// - Two corners are the same point when their u and their v are equal as doubles (so −0.0 is
//   0.0). A corner with a NaN coordinate is the same point as no other corner, not even one
//   with the same bits: it is only itself, and joins nothing.
// - An edge is the unordered pair of two different points (a triangle's two equal corners
//   make no edge). Triangles that share an edge are joined; so are all triangles with the same
//   piece id when `piece` is not null (one id per triangle: a polygon's triangulation is one
//   piece). An island is a largest set of joined triangles; every triangle is in one, degenerate
//   ones included.
// - An edge is inner when triangles lie on both sides of it, the side of a triangle being the
//   exact orientation of its third corner against the edge (exact_orientation.h); a degenerate
//   triangle (collinear corners, or a corner that is not finite) lies on neither side. Every
//   other edge is a border edge, so stacked copies of an island keep theirs.
//
// False, with *err set and *map untouched, when there are 2^32 − 1 triangles or more. May
// throw std::bad_alloc.
bool find_islands(const double* uv, std::size_t triangles, const std::uint32_t* piece,
                  IslandMap* map, std::string* err);

// Island k's colour, 0xRRGGBB: colour number (k − 1) mod 12 of the island palette (island 0
// gets the last colour, as (0 − 1) mod 12 = 11).
std::uint32_t island_colour(std::uint32_t island);

}  // namespace ostrel
