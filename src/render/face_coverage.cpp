// Exact face coverage: snapped integer corners, edge functions with a top-left style ownership
// rule, and each row's covered samples found by one division per edge.
#include "render/face_coverage.h"

#include <algorithm>
#include <cmath>

namespace ostrel {
namespace {

__extension__ typedef __int128 Wide;

std::int64_t floor_div(std::int64_t numerator, std::int64_t divisor) {  // divisor > 0
    std::int64_t q = numerator / divisor;
    if (numerator % divisor != 0 && numerator < 0) --q;
    return q;
}

std::int64_t ceil_div(std::int64_t numerator, std::int64_t divisor) {  // divisor > 0
    std::int64_t q = numerator / divisor;
    if (numerator % divisor != 0 && numerator > 0) ++q;
    return q;
}

}  // namespace

bool snap_coordinate(double value, std::int64_t* snapped) {
    const double scaled = std::floor(value * static_cast<double>(kSubpixelSteps) + 0.5);
    // False for NaN too; the bounds are exact doubles.
    if (!(scaled >= -static_cast<double>(kLargestSnapped) &&
          scaled <= static_cast<double>(kLargestSnapped))) {
        return false;
    }
    *snapped = static_cast<std::int64_t>(scaled);
    return true;
}

Winding snap_face(const double x[3], const double y[3], FaceEdges* edges) {
    std::int64_t sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
        if (!snap_coordinate(x[i], &sx[i]) || !snap_coordinate(y[i], &sy[i])) {
            return Winding::kUncoverable;
        }
    }
    // Each product is below 2^62; their difference is formed at 128 bits all the same.
    const Wide area2 = static_cast<Wide>(sx[1] - sx[0]) * (sy[2] - sy[0]) -
                       static_cast<Wide>(sy[1] - sy[0]) * (sx[2] - sx[0]);
    if (area2 == 0) return Winding::kDegenerate;
    const Winding winding = area2 > 0 ? Winding::kCounterClockwise : Winding::kClockwise;
    // A mirrored face is filled like any other: B and C swap.
    const int b = area2 > 0 ? 1 : 2;
    const int c = area2 > 0 ? 2 : 1;
    edges->x[0] = sx[0], edges->y[0] = sy[0];
    edges->x[1] = sx[b], edges->y[1] = sy[b];
    edges->x[2] = sx[c], edges->y[2] = sy[c];
    const std::int64_t top = std::min({sy[0], sy[1], sy[2]});
    const std::int64_t bottom = std::max({sy[0], sy[1], sy[2]});
    edges->first_row = ceil_div(top, kSubpixelSteps);
    edges->last_row = floor_div(bottom, kSubpixelSteps);
    return winding;
}

bool row_span(const FaceEdges& edges, std::int64_t row, int width, int* first, int* last) {
    std::int64_t lo = 0;
    std::int64_t hi = width - 1;
    const std::int64_t sample_y = row * kSubpixelSteps;
    for (int i = 0; i < 3; ++i) {
        const int j = i == 2 ? 0 : i + 1;
        const std::int64_t dx = edges.x[j] - edges.x[i];
        const std::int64_t dy = edges.y[j] - edges.y[i];
        // E(px) = k − 256·dy·px, with k = dx·(Py − P0y) + dy·P0x. Corners within 2^30 steps and
        // rows within the canvas keep k below 2^63.
        const std::int64_t k = dx * (sample_y - edges.y[i]) + dy * edges.x[i];
        if (dy == 0) {
            // The same along the whole row: covered where E > 0, or E = 0 on an owned edge.
            if (k < 0 || (k == 0 && dx <= 0)) return false;
        } else if (dy < 0) {
            // E grows with px, and the edge owns its boundary: E ≥ 0 from the first such px on.
            lo = std::max(lo, ceil_div(-k, -dy * kSubpixelSteps));
        } else {
            // E falls as px grows, and the edge does not own its boundary: E > 0 up to here.
            hi = std::min(hi, floor_div(k - 1, dy * kSubpixelSteps));
        }
        if (lo > hi) return false;
    }
    *first = static_cast<int>(lo);
    *last = static_cast<int>(hi);
    return true;
}

}  // namespace ostrel
