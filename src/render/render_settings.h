// The drawing options as the command line gives them, and the style the renderer draws with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// How the wireframe is drawn, as the user asked for it.
struct RenderSettings {
    std::uint32_t line_color = 0x00FFFF;  // 0xRRGGBB
    double line_width = 1.0;              // any value is stored, negative and NaN included
    bool width_in_pixels = false;         // -px: line_width is in output pixels
    int supersample = 1;                  // 1, 2 or 4
    double line_opacity = 1.0;            // 0 to 1
    bool fill = false;                    // fill the faces
    std::uint32_t fill_color = 0xFFFFFF;
    double fill_opacity = 0.5;            // 0 to 1
    bool overlap = false;                 // mark the samples that two faces or more cover
    std::uint32_t overlap_color = 0xFFFFFF;
    bool islands = false;                 // fill each island with its own colour
    bool stretch = false;                 // fill each face by its area distortion (meshes)
    bool border = false;                  // draw border edges in border_color
    std::uint32_t border_color = 0xFFFFFF;
    std::uint32_t gap_color = 0xFF00FF;   // the marks between islands closer than -gap
};

// What the band renderer draws with: the line colour and opacity, the brush radius in
// supersampled pixels, the factor by which the drawing is reduced, and what faces add.
struct WireframeStyle {
    std::uint32_t color = 0x00FFFF;  // 0xRRGGBB
    std::int64_t radius = 1;         // negative: nothing is drawn
    int factor = 1;                  // 1, 2 or 4
    std::uint8_t line_alpha = 255;   // la
    bool fill = false;
    std::uint32_t fill_color = 0xFFFFFF;
    std::uint8_t fill_alpha = 128;   // fa: each face adds this share of what is left
    bool overlap = false;
    std::uint32_t overlap_color = 0xFFFFFF;
    // The second line colour, for the edges that TriangleLooks::edges puts in it (border edges),
    // and the colour of the marks, which are drawn opaque over everything.
    std::uint32_t alternate_color = 0xFFFFFF;
    std::uint32_t mark_color = 0xFF00FF;
    // Count the faces that cover each sample even when neither fill nor overlap shows them,
    // for the coverage figures of the UV report.
    bool count_coverage = false;

    // Whether faces are counted at all: the image or the report needs them.
    bool counts_faces() const { return fill || overlap || count_coverage; }
};

// A mark drawn over everything as a line of the brush's width, from (s0, t0) to (s1, t1) in
// drawing coordinates (plan/canvas.h), placed on the canvas as corners are.
struct LineMark {
    double s0 = 0.0, t0 = 0.0;
    double s1 = 0.0, t1 = 0.0;
};

// Bits of TriangleLooks::edges, per triangle: edge k runs from corner k to corner (k + 1) mod 3.
inline constexpr std::uint8_t kEdgeDrawn = 1;      // << k: edge k is drawn
inline constexpr std::uint8_t kEdgeAlternate = 8;  // << k: edge k is drawn in alternate_color

// What differs from triangle to triangle, beside the style; every pointer may be null, and each
// array holds one entry per triangle of the layout and must outlive the renderer.
// - face_colors: the face's colour, 0xRRGGBB, where faces are filled (null: the fill colour).
//   Where faces stack, the last of them in file order gives the colour and their count the
//   opacity, as for a plain fill.
// - edges: which of the triangle's edges are drawn and in which colour (kEdgeDrawn << k, and
//   kEdgeAlternate << k for the alternate colour); null: all three in the line colour. A sample
//   that edges of both colours paint takes the alternate colour.
// - marks: lines drawn over everything in mark_color, opaque.
struct TriangleLooks {
    const std::uint32_t* face_colors = nullptr;
    const std::uint8_t* edges = nullptr;
    const LineMark* marks = nullptr;
    std::size_t mark_count = 0;

    bool any() const { return face_colors != nullptr || edges != nullptr || mark_count > 0; }
};

// An opacity from 0 to 1 as a byte: floor(opacity × 255 + 0.5).
std::uint8_t opacity_byte(double opacity);

// Brush radii are clamped to this magnitude. A brush this wide already covers any canvas from
// any point of a walk whose end points fit 32 bits, so clamping changes no pixel.
inline constexpr std::int64_t kMaxBrushRadius = std::int64_t{1} << 33;

// The brush radius trunc(supersample × line_width × 0.5 + 0.5), computed in double precision.
// A negative radius draws nothing; NaN (a NaN line width) gives -1 so that it draws nothing
// too; +/-infinity and other values beyond kMaxBrushRadius are clamped to +/-kMaxBrushRadius.
std::int64_t brush_radius(int supersample, double line_width);

// The brush radius of -px W: max(0, floor((W × f − 1) / 2 + 0.5)) in double precision, so
// that the drawn width (2r + 1) / f is the nearest the factor allows to W output pixels, ties
// going up. NaN gives -1 (nothing drawn); values beyond kMaxBrushRadius are clamped to it.
std::int64_t pixel_brush_radius(int supersample, double pixels);

// The style that the settings give.
WireframeStyle wireframe_style(const RenderSettings& settings);

}  // namespace ostrel
