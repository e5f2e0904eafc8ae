// Splitting a polygon into triangles in UV space, covering it exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

// Polygons of more corners than this that are not convex are not ear-clipped (the clipping and
// its self-crossing check take time quadratic in the corners): they are fanned and counted as
// degenerate.
inline constexpr std::size_t kLargestClippedPolygon = 1024;

// Splits one polygon into corners - 2 triangles, appending 3 corner indices per triangle to
// *triangles, each triangle wound as the polygon is. points holds 2 doubles per corner (u, t),
// corners of them (at least 3). A convex polygon is fanned from corner 0; a concave one is ear
// clipped (deterministic: the first ear found walking on from the last one clipped), so the
// triangles cover it exactly once. Returns false for a degenerate polygon (no area, a
// coordinate not finite, edges that cross or touch, or too many corners to clip): its
// triangles are then a fan from corner 0 (after any ears already clipped). scratch is reused
// between calls to save allocations; its contents are of no interest to the caller.
struct TriangulationScratch {
    std::vector<std::uint32_t> previous;
    std::vector<std::uint32_t> next;
};
bool triangulate_polygon(const double* points, std::size_t corners,
                         std::vector<std::uint32_t>* triangles, TriangulationScratch* scratch);

}  // namespace ostrel
