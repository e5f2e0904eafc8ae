// Drawing one wireframe edge: a Bresenham walk with a square brush at every point.
#pragma once

#include <cstdint>

namespace ostrel {

// Brush radii are clamped to this magnitude. A brush this wide already covers any canvas from
// any point of a walk whose end points fit 32 bits, so clamping changes no pixel.
inline constexpr std::int64_t kMaxBrushRadius = std::int64_t{1} << 33;

// The brush radius trunc(supersample × line_width × 0.5 + 0.5), computed in double precision.
// A negative radius draws nothing; NaN (a NaN line width) gives -1 so that it draws nothing
// too; +/-infinity and other values beyond kMaxBrushRadius are clamped to +/-kMaxBrushRadius.
std::int64_t brush_radius(int supersample, double line_width);

// Draws the segment from (x0, y0) to (x1, y1), in canvas pixels, into a width × height block
// whose stride is width × 4 bytes. The end points are rounded by adding 0.5 and truncating
// toward zero; the integer line between them is walked with the all-octant error-term form of
// Bresenham's algorithm, and at every point a (2r + 1)-pixel square of the line colour with
// alpha 255 replaces what the pixels held. The union of the squares is painted once, row by
// row and only inside the canvas, so the cost follows the pixels painted and the rows crossed,
// not the length walked off the canvas. Reads line_color, line_width and supersample from the
// process-wide settings.
//
// Segments whose end points are not finite, or whose rounded end points leave the signed
// 32-bit range, are not drawn at all. Within that range the walk runs in 64-bit arithmetic, so
// end points that lie 2^30 pixels or more apart are walked exactly as nearer ones are.
void draw_thick_line(std::uint8_t* pixels, int width, int height,
                     double x0, double y0, double x1, double y1);

}  // namespace ostrel
