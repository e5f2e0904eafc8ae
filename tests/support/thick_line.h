// Drawing one wireframe edge on a whole canvas: a Bresenham walk with a square brush at every
// point. The reference that the band renderer is compared with.
#pragma once

#include <cstdint>

#include "render/render_settings.h"

namespace ostrel::test {

// Draws the segment from (x0, y0) to (x1, y1), in canvas pixels, into a width × height block
// whose stride is width × 4 bytes. The end points are rounded by adding 0.5 and truncating
// toward zero; the integer line between them is walked one point at a time with the all-octant
// error-term form of Bresenham's algorithm, and at every point a (2r + 1)-pixel square
// (r = style.radius) of style.color with alpha 255, clipped to the canvas, replaces what the
// pixels held. This is written without the tool's closed-form walk (render/segment.h), so that
// comparing the two can find a fault in either. Only points that paint nothing are passed over:
// those before the walk comes within r of the canvas, those after it has left for good, and
// those after a square has covered the whole canvas.
//
// Segments whose end points are not finite, or whose rounded end points leave the signed
// 32-bit range, are not drawn at all, nor are any with a negative radius. Within that range the
// walk runs in 64-bit arithmetic, so end points that lie 2^30 pixels or more apart are walked
// exactly as nearer ones are.
void draw_thick_line(std::uint8_t* pixels, int width, int height, double x0, double y0,
                     double x1, double y1, const WireframeStyle& style);

}  // namespace ostrel::test
