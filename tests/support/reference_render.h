// Two ways to render a whole layout to the final RGBA image, for comparing them.
#pragma once

#include <cstdint>
#include <vector>

#include "render/draw_ahead.h"
#include "plan/canvas.h"
#include "render/render_settings.h"

namespace ostrel::test {

// The canvas samples that one face or more, and two or more, cover.
struct FaceCoverage {
    std::uint64_t covered = 0;
    std::uint64_t overlapped = 0;
};

// The plain way, written from the rules: one canvas of (width × supersample) × (height ×
// supersample) pixels, the corners placed as the placement says (v flipped, a tile's shift taken
// off, then scaled by the canvas's sides less one), every
// triangle's edges drawn on it with draw_thick_line; every face tested at every sample of its
// bounding box (corners snapped to 1/256 pixel, the edge functions with their ownership rule);
// each sample's colour composed from its line and its count of faces; then the whole canvas
// reduced with downsample_canvas. Returns width × height × 4 bytes, and the coverage counts in
// *coverage when it is not null.
std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv,
                                              const CanvasPlacement& placement,
                                              const RenderSettings& settings,
                                              FaceCoverage* coverage = nullptr);
// The same on a square of the texture's size.
std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv, int texture_size,
                                              const RenderSettings& settings,
                                              FaceCoverage* coverage = nullptr);

// The tool's way: WireframeRenderer, band by band (band_rows 0: its own choice), driven by
// DrawAhead, every row collected. Counts faces for the report when coverage is not null.
// Returns width × height × 4 bytes.
std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv,
                                          const CanvasPlacement& placement,
                                          const RenderSettings& settings, int band_rows = 0,
                                          Lookahead lookahead = Lookahead::kWorkerThread,
                                          FaceCoverage* coverage = nullptr);
// The same on a square of the texture's size.
std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv, int texture_size,
                                          const RenderSettings& settings, int band_rows = 0,
                                          Lookahead lookahead = Lookahead::kWorkerThread,
                                          FaceCoverage* coverage = nullptr);

}  // namespace ostrel::test
