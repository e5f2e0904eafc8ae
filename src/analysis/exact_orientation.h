// The side of a line a point lies on, decided exactly for double coordinates.
#pragma once

namespace ostrel {

// The sign (−1, 0 or +1) of the cross product (b − a) × (c − a): +1 when a, b, c turn
// counter-clockwise in a y-up frame (clockwise with y running down), 0 when they are collinear.
// Exact for every finite input whose nonzero coordinates lie within 2^-400 … 2^500 in
// magnitude among the three points' largest, and decided on coordinates scaled by a power of
// two beyond that (what underflows then counts as 0). Any coordinate that is not finite gives 0.
int orientation(double ax, double ay, double bx, double by, double cx, double cy);

}  // namespace ostrel
