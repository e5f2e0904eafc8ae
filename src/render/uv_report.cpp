// UV report figures: windings from the same snapped corners that decide coverage, corners
// outside the unit square, and coverage shares printed to two decimals.
#include "render/uv_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/face_coverage.h"

namespace ostrel {
namespace {

bool inside_unit_square(double u, double v) {
    return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0;  // false for NaN
}

std::string share(std::uint64_t count, std::uint64_t samples) {
    char text[32];
    const double percent =
        samples == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(samples);
    std::snprintf(text, sizeof text, "%.2f", percent);
    return text;
}

}  // namespace

void count_triangles(const double* uv, std::size_t triangles, double scale, UvReport* report) {
    std::uint64_t counter_clockwise = 0;
    std::uint64_t clockwise = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const double* corner = uv + t * 6;
        const double x[3] = {corner[0] * scale, corner[2] * scale, corner[4] * scale};
        const double y[3] = {corner[1] * scale, corner[3] * scale, corner[5] * scale};
        FaceEdges edges;
        switch (snap_face(x, y, &edges)) {
        case Winding::kUncoverable:
        case Winding::kDegenerate: ++report->degenerate; break;
        case Winding::kCounterClockwise: ++counter_clockwise; break;
        case Winding::kClockwise: ++clockwise; break;
        }
        for (int i = 0; i < 3; ++i) {
            if (!inside_unit_square(corner[2 * i], corner[2 * i + 1])) ++report->corners_outside;
        }
    }
    report->triangles += triangles;
    report->mirrored += std::min(counter_clockwise, clockwise);
}

std::string format_uv_report(const std::string& path, const UvReport& report) {
    return path + ": " + std::to_string(report.triangles) + " tris, " +
           std::to_string(report.degenerate) + " degenerate, " +
           std::to_string(report.mirrored) + " mirrored, " +
           std::to_string(report.corners_outside) + " corners outside 0..1, covered " +
           share(report.covered, report.samples) + "%, overlapping " +
           share(report.overlapped, report.samples) + "%\n";
}

}  // namespace ostrel
