// Which drawing-canvas samples a triangle covers, exactly: corners snapped to 1/256 pixel,
// samples at pixel centres, and an ownership rule for samples on edges, so that faces that share
// an edge or a corner never both cover a sample there.
#pragma once

#include <cstdint>

namespace ostrel {

// Canvas coordinates are snapped to this many steps per pixel.
inline constexpr std::int64_t kSubpixelSteps = 256;
// A corner further than this from the origin, in steps, makes its triangle cover nothing.
inline constexpr std::int64_t kLargestSnapped = std::int64_t{1} << 30;

// A triangle ready to be rasterised: its corners in 1/256 pixel, wound so that the inside lies to
// the left of every edge (area2 > 0), and the canvas rows whose centres it can reach.
struct FaceEdges {
    std::int64_t x[3];  // corners A, B, C, with B and C swapped when the file's order is mirrored
    std::int64_t y[3];
    std::int64_t first_row;  // ceil(min y / 256): rows before it hold no covered sample
    std::int64_t last_row;   // floor(max y / 256)
};

// The winding of a triangle's corners as the file gives them, in snapped coordinates.
enum class Winding { kUncoverable, kDegenerate, kCounterClockwise, kClockwise };

// Snaps one canvas coordinate: floor(value × 256 + 0.5) from the double product. False when
// it is not finite or lies beyond kLargestSnapped.
bool snap_coordinate(double value, std::int64_t* snapped);

// Snaps the three corners (canvas pixels; x[i], y[i]) and classifies the triangle: uncoverable
// (a corner not finite or too far off), degenerate (area2 = 0), or wound one way or the other
// (area2 > 0 or < 0, y running down). For the last two, *edges is set up for row_span.
Winding snap_face(const double x[3], const double y[3], FaceEdges* edges);

// The samples of canvas row `row` that the face covers, clipped to columns 0 … width − 1:
// [*first, *last]; false when there are none. A sample (256·px, 256·py) is covered when for each
// directed edge P0 → P1, E = dx·(Py − P0y) − dy·(Px − P0x) is positive, or zero on an edge that
// owns its boundary (dy < 0, or dy = 0 and dx > 0).
bool row_span(const FaceEdges& edges, std::int64_t row, int width, int* first, int* last);

}  // namespace ostrel
