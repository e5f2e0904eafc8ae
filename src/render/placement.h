// Where a layout's corners land: the output's size, whether v runs up, and which UDIM tile.
#pragma once

namespace ostrel {

// A corner (u, v) has the drawing coordinates s = u − tile_s and t = v − tile_t, or
// t = (1.0 − v) − tile_t when v runs up, all in double; on a drawing canvas of
// (width × factor) × (height × factor) pixels it lies at x = s × (width·factor − 1),
// y = t × (height·factor − 1).
struct CanvasPlacement {
    int width = 1;   // output pixels, 1 to 16384
    int height = 1;
    bool flip_v = false;
    double tile_s = 0.0;  // the UDIM tile's column i
    double tile_t = 0.0;  // and row j
};

// The drawing coordinates of the corner at uv[0], uv[1].
inline void drawing_coordinates(const double* uv, const CanvasPlacement& placement, double* s,
                                double* t) {
    *s = uv[0] - placement.tile_s;
    *t = (placement.flip_v ? 1.0 - uv[1] : uv[1]) - placement.tile_t;
}

}  // namespace ostrel
