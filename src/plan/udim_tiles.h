// UDIM tiles: which 0..1 square of the layout each triangle belongs to, by its centroid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

struct UdimTile {
    int number = 1001;  // 1001 + column + 10 × (−row)
    int column = 0;     // i: s from i to i + 1
    int row = 0;        // j: t from j to j + 1 (0 or below: UDIM rows go upward)
    std::vector<std::uint32_t> triangles;  // the triangles whose centroid lies in it
    // The triangles that may paint a pixel of it, in increasing order (find_drawn_triangles).
    std::vector<std::uint32_t> drawn;
};

struct UdimTiles {
    std::vector<UdimTile> tiles;  // in increasing UDIM order, each with a triangle at least
    std::uint64_t outside = 0;    // triangles whose centroid lies in no tile 1001 … 1999
};

// Assigns every triangle of uv (six doubles each) to the tile (floor(s̄), floor(t̄)) of its
// centroid, the mean of its corners' drawing coordinates, (s1 + s2 + s3) / 3 in double; t = v,
// or 1.0 − v when v runs up. Only tiles with columns 0 … 9 and rows 0 … −99 exist. May throw
// std::bad_alloc.
UdimTiles assign_udim_tiles(const double* uv, std::size_t triangles, bool flip_v);

// Fills every tile's `drawn` with the triangles whose corners' bounding box (over the finite
// corners), widened by `margin` in drawing coordinates on every side, meets the tile's square:
// a superset of those that paint a pixel there when margin covers the brush and the rounding.
// Each triangle is looked at once, and only the tiles its box meets. May throw std::bad_alloc.
void find_drawn_triangles(const double* uv, std::size_t triangles, bool flip_v,
                          double margin_s, double margin_t, UdimTiles* tiles);

}  // namespace ostrel
