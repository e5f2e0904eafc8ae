// Writing a layout as an SVG 1.1 document: faces as filled triangles, edges as square-capped
// strokes, streamed to the output without building the document in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "plan/canvas.h"
#include "platform/platform.h"
#include "render/render_settings.h"
#include "write/row_source.h"

namespace ostrel {

struct SvgStyle {
    bool edges = true;               // false when the brush radius is negative
    std::uint32_t line_color = 0x00FFFF;
    double stroke_width = 3.0;       // (2r + 1) / f output pixels: the brush on a straight row
    int factor = 1;                  // the PNG's factor: what it leaves out, the SVG leaves out
    std::uint8_t line_alpha = 255;
    bool fill = false;
    std::uint32_t fill_color = 0xFFFFFF;
    std::uint8_t fill_alpha = 128;
    std::uint32_t alternate_color = 0xFFFFFF;  // edges that the looks put in it (border edges)
    std::uint32_t mark_color = 0xFF00FF;       // the marks, opaque
};

// The vector form of the renderer's style (overlaps have none): strokes as wide as the brush
// on a straight row, (2r + 1) / f output pixels.
SvgStyle svg_style(const WireframeStyle& style);

// Writes one document of placement.width × placement.height units (viewBox "0 0 W H") to
// stream: each triangle's corner at (s × (W − 1) + 0.5, t × (H − 1) + 0.5), so that pixel
// centres fall where the PNG puts them. With fill, every triangle that reaches the view is a
// polygon at the fill opacity (each on its own, so that stacked faces grow more opaque); over
// them, every edge that reaches the view is a stroke, those with the same two end points (in
// either direction) written once, all at the line opacity together. What the PNG of the same
// options leaves out is left out: faces that cover nothing on its drawing canvas (a corner not
// finite or beyond 2^30 pixels, or no area), edges whose end points do not round to pixels.
// Numbers are written in the shortest form that reads back to the same double. Memory is 16 bytes
// an edge. With `under` (rows of placement.width × 4 bytes, straight RGBA), those rows come
// first, under everything else: one <image> of W × H units whose xlink:href is a base64 PNG
// data: URI, encoded and written as the rows arrive. Returns false with the system's reason in
// *error when the stream refuses a write. May throw std::bad_alloc.
//
// Looks that differ by triangle (render/render_settings.h) are written as the PNG draws them:
// a face of its own colour carries it as its fill; only the edges the looks draw are written,
// those in the alternate colour in a group of their own after the others (the same two end
// points written once a group); marks go last, a group of opaque strokes as wide as the edges,
// from point to point mapped as corners are.
bool write_svg(std::FILE* stream, const double* uv, std::size_t triangles,
               const CanvasPlacement& placement, const SvgStyle& style,
               std::optional<SystemError>* error, const TriangleLooks& looks = {},
               RowSource* under = nullptr);

}  // namespace ostrel
