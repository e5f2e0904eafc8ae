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

// The plain way with looks that differ by triangle (render/render_settings.h), written from
// their rules: a face of its own colour takes that colour where it is the last face, in file
// order, that covers a sample (the count still gives the opacity); edges are drawn or not, in
// the line colour or in settings.border_color (which wins where both paint), each kind on a
// canvas of its own; marks are drawn with the brush in settings.gap_color, opaque, over
// everything. Lines and marks are drawn only with the style's brush (as the band renderer).
std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv,
                                              const CanvasPlacement& placement,
                                              const RenderSettings& settings,
                                              const TriangleLooks& looks,
                                              FaceCoverage* coverage = nullptr);

// The tool's way: WireframeRenderer, band by band (band_rows 0: its own choice), driven by
// DrawAhead, every row collected. Counts faces for the report when coverage is not null.
// Returns width × height × 4 bytes.
std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv,
                                          const CanvasPlacement& placement,
                                          const RenderSettings& settings, int band_rows = 0,
                                          Lookahead lookahead = Lookahead::kWorkerThread,
                                          FaceCoverage* coverage = nullptr);
// The tool's way with looks that differ by triangle.
std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv,
                                          const CanvasPlacement& placement,
                                          const RenderSettings& settings,
                                          const TriangleLooks& looks, int band_rows = 0,
                                          Lookahead lookahead = Lookahead::kWorkerThread,
                                          FaceCoverage* coverage = nullptr);
// The same on a square of the texture's size.
std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv, int texture_size,
                                          const RenderSettings& settings, int band_rows = 0,
                                          Lookahead lookahead = Lookahead::kWorkerThread,
                                          FaceCoverage* coverage = nullptr);

}  // namespace ostrel::test
