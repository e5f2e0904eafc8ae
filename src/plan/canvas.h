// Where a layout's corners land: the output's size, whether v runs up, which UDIM tile, and the
// one mapping from a corner to a point on a canvas that the renderer, the report, the SVG
// writer and the tiles all use.
#pragma once

#include <algorithm>
#include <cmath>

namespace ostrel {

// The largest output size, a side, at every supersampling factor (a canvas of up to 65536
// pixels a side).
inline constexpr int kMaxTextureSize = 16384;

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

// The box of a triangle's finite corners in drawing coordinates.
struct DrawingBox {
    double low_s = 0.0, high_s = 0.0;
    double low_t = 0.0, high_t = 0.0;
};

// The box of the finite corners of the triangle at triangle_uv (six doubles); false when fewer
// than two are finite, so that no edge of it can be drawn, nor its face.
inline bool finite_corner_box(const double* triangle_uv, const CanvasPlacement& placement,
                              DrawingBox* box) {
    int finite = 0;
    for (int i = 0; i < 3; ++i) {
        double s = 0.0, t = 0.0;
        drawing_coordinates(triangle_uv + 2 * i, placement, &s, &t);
        if (!std::isfinite(s) || !std::isfinite(t)) continue;
        box->low_s = finite == 0 ? s : std::min(box->low_s, s);
        box->high_s = finite == 0 ? s : std::max(box->high_s, s);
        box->low_t = finite == 0 ? t : std::min(box->low_t, t);
        box->high_t = finite == 0 ? t : std::max(box->high_t, t);
        ++finite;
    }
    return finite >= 2;
}

// A placement on a canvas of `factor` pixels per output pixel: the corner at uv lands at
// (s × (width·factor − 1), t × (height·factor − 1)). Factor 1 is the output image itself.
class CanvasMapping {
public:
    CanvasMapping(const CanvasPlacement& placement, int factor)
        : placement_(placement),
          scale_x_(placement.width * factor - 1.0),
          scale_y_(placement.height * factor - 1.0) {}

    // The corner's point on the canvas, and its drawing coordinates.
    void map(const double* uv, double* x, double* y, double* s, double* t) const {
        drawing_coordinates(uv, placement_, s, t);
        *x = *s * scale_x_;
        *y = *t * scale_y_;
    }
    void map(const double* uv, double* x, double* y) const {
        double s = 0.0;
        double t = 0.0;
        map(uv, x, y, &s, &t);
    }

    const CanvasPlacement& placement() const { return placement_; }

private:
    CanvasPlacement placement_;
    double scale_x_;
    double scale_y_;
};

}  // namespace ostrel
