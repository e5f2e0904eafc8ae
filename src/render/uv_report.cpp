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

}  // namespace

// Adds to *report rather than resetting it, so the caller passes it zeroed or holding earlier
// counts. The covered, overlapped and samples fields are left untouched.
void count_triangles(const double* uv, std::size_t triangles,
                     const std::vector<std::uint32_t>* only, const CanvasPlacement& placement,
                     int factor, UvReport* report, const std::uint8_t* degenerate_pieces) {
    const CanvasMapping mapping(placement, factor);
    std::uint64_t counter_clockwise = 0;
    std::uint64_t clockwise = 0;
    const std::size_t count = only != nullptr ? only->size() : triangles;
    for (std::size_t n = 0; n < count; ++n) {
        // t indexes uv and degenerate_pieces even when a list is given; n is just the position in
        // that list.
        const std::size_t t = only != nullptr ? (*only)[n] : n;
        double s[3], v[3], x[3], y[3];
        for (int i = 0; i < 3; ++i) mapping.map(uv + t * 6 + 2 * i, &x[i], &y[i], &s[i], &v[i]);
        // Counted ahead of both degenerate tests, so a degenerate triangle still adds its outside
        // corners, up to three.
        for (int i = 0; i < 3; ++i) {
            if (!inside_unit_square(s[i], v[i])) ++report->corners_outside;
        }
        if (degenerate_pieces != nullptr && degenerate_pieces[t] != 0) {
            ++report->degenerate;
            continue;
        }
        FaceEdges edges;
        switch (snap_face(x, y, &edges)) {
        // An uncoverable face joins the degenerates and so takes no part in the winding comparison
        // below.
        case Winding::kUncoverable:
        case Winding::kDegenerate: ++report->degenerate; break;
        case Winding::kCounterClockwise: ++counter_clockwise; break;
        case Winding::kClockwise: ++clockwise; break;
        }
    }
    report->triangles += count;
    // The rarer winding of this call counts as mirrored: 5 counter-clockwise and 2 clockwise add
    // 2. Splitting one layout over several calls sums a minority per call, which can differ from
    // the minority of the whole.
    report->mirrored += std::min(counter_clockwise, clockwise);
}

std::string format_percent(std::uint64_t count, std::uint64_t samples) {
    // Even the largest 64-bit count over one sample prints 25 characters, so the buffer holds
    // every result.
    char text[32];
    const double percent =
        samples == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(samples);
    std::snprintf(text, sizeof text, "%.2f", percent);
    return text;
}

std::string format_uv_report(const std::string& path, const UvReport& report) {
    return path + ": " + std::to_string(report.triangles) + " tris, " +
           std::to_string(report.degenerate) + " degenerate, " +
           std::to_string(report.mirrored) + " mirrored, " +
           std::to_string(report.corners_outside) + " corners outside 0..1, covered " +
           format_percent(report.covered, report.samples) + "%, overlapping " +
           format_percent(report.overlapped, report.samples) + "%\n";
}

}  // namespace ostrel
