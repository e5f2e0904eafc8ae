// The UV report: a layout's triangles counted by kind, and how much of the canvas faces cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plan/canvas.h"

namespace ostrel {

struct UvReport {
    std::uint64_t triangles = 0;        // T, the triangles drawn
    std::uint64_t degenerate = 0;       // D: area2 = 0 on the drawing canvas, or uncoverable
    std::uint64_t mirrored = 0;         // M: the minority winding among the others
    std::uint64_t corners_outside = 0;  // O: corners with u or v outside 0 … 1, or not finite
    std::uint64_t covered = 0;          // canvas samples that one face or more covers
    std::uint64_t overlapped = 0;       // and two or more
    std::uint64_t samples = 0;          // the drawing canvas's samples
};

// Counts T, D, M and O for the triangles of uv (u then v per corner, six doubles a triangle)
// that `only` lists (every one of them when it is null), their corners placed on the drawing
// canvas of the factor as the renderer places them: O counts the corners whose drawing
// coordinates, the tile's shift taken off, lie outside 0 … 1 or are not finite.
// A triangle whose entry in `degenerate_pieces` (one a triangle, when not null) is true comes
// from a degenerate polygon of a mesh and counts as degenerate whatever its corners.
void count_triangles(const double* uv, std::size_t triangles,
                     const std::vector<std::uint32_t>* only, const CanvasPlacement& placement,
                     int factor, UvReport* report, const std::uint8_t* degenerate_pieces = nullptr);

// 100 × count / samples with two decimals, as printf's "%.2f" gives it (0.00 without samples):
// how the report, and every check against it, shows a share.
std::string format_percent(std::uint64_t count, std::uint64_t samples);

// "<path>: <T> tris, <D> degenerate, <M> mirrored, <O> corners outside 0..1, covered <c>%,
// overlapping <o>%\n", the shares printed by format_percent. The path
// is printed as given: the caller escapes it.
std::string format_uv_report(const std::string& path, const UvReport& report);

}  // namespace ostrel
