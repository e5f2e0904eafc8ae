// The whole-canvas reference rendering, written plainly from the rules, and the band rendering,
// each collected into one image.
#include "support/reference_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/band_renderer.h"
#include "support/canvas.h"
#include "support/downsample.h"
#include "support/thick_line.h"

namespace ostrel::test {
namespace {

// Snapped coordinates reach 2^30 either way, so a difference can reach 2^31, a product of two
// 2^62, and the difference of two products 2^63, one more than a signed 64-bit integer holds. The
// area and the edge functions are therefore worked out in 128 bits.
__extension__ typedef __int128 Wide;

// A corner in steps of 1/256 pixel, so pixel (3, 2) is stored as (768, 512).
struct Point {
    std::int64_t x, y;
};

// floor(v × 256 + 0.5); false for a value that is not finite or lies beyond 2^30 steps.
bool snap(double v, std::int64_t* out) {
    // Rounds to the nearest step with halves going up: 1.5 gives 384, and -0.5/256 gives 0, not
    // -1.
    const double s = std::floor(v * 256.0 + 0.5);
    // NaN would pass the size comparison, as every comparison with it is false, so the finite test
    // is needed beside it. The limit is 4194304 pixels.
    if (!std::isfinite(s) || std::fabs(s) > 1073741824.0) return false;
    *out = static_cast<std::int64_t>(s);
    return true;
}

// Whether sample (sx, sy), in 1/256 pixel, lies inside the face a, b, c (wound so that
// area2 > 0), by the edge functions and the ownership rule.
bool covers(const Point corners[3], std::int64_t sx, std::int64_t sy) {
    // e is positive on the inner side of an edge and zero on its line. One edge with e < 0 is
    // enough to reject the sample.
    for (int i = 0; i < 3; ++i) {
        const Point& p0 = corners[i];
        const Point& p1 = corners[(i + 1) % 3];
        const Wide dx = p1.x - p0.x;
        const Wide dy = p1.y - p0.y;
        const Wide e = dx * (sy - p0.y) - dy * (sx - p0.x);
        // With y growing downwards and area2 > 0, this picks the left and top edges. Two faces on
        // opposite sides of a shared edge walk it in opposite directions, so exactly one of them
        // owns the samples on it and none is counted twice or missed. In the face (0,0), (2,0),
        // (0,2), in pixels, sample (0,0) is covered, while (1,1), on the slanted edge, is not.
        const bool owns = dy < 0 || (dy == 0 && dx > 0);
        if (!(e > 0 || (e == 0 && owns))) return false;
    }
    return true;
}

// Adds one to the count of every sample the triangle covers.
void count_face(const double x[3], const double y[3], int width, int height,
                std::vector<unsigned>* counts) {
    Point p[3];
    for (int i = 0; i < 3; ++i) {
        // One corner that cannot be snapped drops the whole face; the counts stay as they were.
        if (!snap(x[i], &p[i].x) || !snap(y[i], &p[i].y)) return;
    }
    const Wide area2 = static_cast<Wide>(p[1].x - p[0].x) * (p[2].y - p[0].y) -
                       static_cast<Wide>(p[1].y - p[0].y) * (p[2].x - p[0].x);
    // Corners that coincide or lie on one line after snapping enclose nothing.
    if (area2 == 0) return;
    // Exchanging two corners turns the sign of the area, which covers() needs positive. Mirrored
    // faces thus count like any others.
    if (area2 < 0) std::swap(p[1], p[2]);
    const std::int64_t left = std::min({p[0].x, p[1].x, p[2].x});
    const std::int64_t right = std::max({p[0].x, p[1].x, p[2].x});
    const std::int64_t top = std::min({p[0].y, p[1].y, p[2].y});
    const std::int64_t bottom = std::max({p[0].y, p[1].y, p[2].y});
    // Every pixel centre (256·px, 256·py) inside the bounding box, on the canvas.
    const auto first = [](std::int64_t v) { return v <= 0 ? -((-v) / 256) : (v + 255) / 256; };
    // Division truncates toward zero, so each sign needs its own form for first to round up and
    // last to round down. For 300 they give 2 and 1; for -300 they give -1 and -2.
    const auto last = [](std::int64_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); };
    // A face wholly off the canvas leaves a start beyond its end, so the loops below do not run.
    const std::int64_t x0 = std::max<std::int64_t>(first(left), 0);
    const std::int64_t x1 = std::min<std::int64_t>(last(right), width - 1);
    const std::int64_t y0 = std::max<std::int64_t>(first(top), 0);
    const std::int64_t y1 = std::min<std::int64_t>(last(bottom), height - 1);
    for (std::int64_t py = y0; py <= y1; ++py) {
        for (std::int64_t px = x0; px <= x1; ++px) {
            if (covers(p, px * 256, py * 256)) {
                ++(*counts)[static_cast<std::size_t>(py * width + px)];
            }
        }
    }
}

// What paints a sample: the line, the border colour, a mark (each over the one before).
enum class Paint { kNone, kLine, kAlternate, kMark };

// The sample's colour by the rules: the colour under the line, then the line over it. `face`
// is the colour of the last face that covers the sample.
void compose(const RenderSettings& settings, Paint paint, unsigned faces, std::uint32_t face,
             std::uint8_t out[4]) {
    const std::uint32_t fa = opacity_byte(settings.fill_opacity);
    std::uint32_t alpha_n = 0;
    // Stacks the faces' opacity one at a time, rounding at each step. With fa = 128 one face gives
    // 128, and a second adds (127 × 128 + 127) / 255 = 64, making 192.
    for (unsigned k = 0; k < faces; ++k) alpha_n += ((255 - alpha_n) * fa + 127) / 255;
    std::uint32_t under = 0, under_alpha = 0;
    // The overlap colour comes first and needs neither fill nor islands; it is opaque whatever the
    // fill opacity.
    if (faces >= 2 && settings.overlap) {
        under = settings.overlap_color, under_alpha = 255;
    } else if (faces >= 1 && (settings.fill || settings.islands)) {
        under = face, under_alpha = alpha_n;
    }
    std::uint32_t line_color = settings.line_color;
    std::uint32_t la = opacity_byte(settings.line_opacity);
    // Border lines change only the colour and keep the line opacity; marks also force full
    // opacity.
    if (paint == Paint::kAlternate) line_color = settings.border_color;
    if (paint == Paint::kMark) line_color = settings.gap_color, la = 255;
    const auto channel = [](std::uint32_t color, int c) { return (color >> (16 - 8 * c)) & 0xFF; };
    std::uint32_t rgba[4] = {0, 0, 0, under_alpha};
    for (int c = 0; c < 3; ++c) rgba[c] = channel(under, c);
    if (paint != Paint::kNone) {
        // d is the resulting alpha times 255, and the weights of the two colours below add up to
        // it. A line with la = 128 over an opaque face gives d = 65025: alpha 255, and a channel
        // of 255 over 0 becomes 128. Over nothing, the line keeps its exact colour and has alpha
        // la.
        const std::uint32_t d = la * 255 + under_alpha * (255 - la);
        for (int c = 0; c < 3; ++c) {
            // d is zero only when line and face are both fully transparent; the test avoids a
            // division by zero.
            rgba[c] = d == 0 ? 0
                             : (channel(line_color, c) * la * 255 +
                                channel(under, c) * under_alpha * (255 - la) + d / 2) / d;
        }
        rgba[3] = (d + 127) / 255;
    }
    // An invisible sample can still carry a face colour here, for instance at fill opacity 0.
    // Zeroing it gives all transparent pixels the same four bytes.
    if (rgba[3] == 0) rgba[0] = rgba[1] = rgba[2] = 0;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(rgba[c]);
}

}  // namespace

std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv,
                                              const CanvasPlacement& placement,
                                              const RenderSettings& settings,
                                              FaceCoverage* coverage) {
    return render_whole_canvas(uv, placement, settings, TriangleLooks{}, coverage);
}

// Geometry is collected first and coloured afterwards: lines go to mask canvases, faces to a count
// per sample, and compose() runs once per sample at the end. The order of the triangles therefore
// matters only for face_color.
std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv,
                                              const CanvasPlacement& placement,
                                              const RenderSettings& settings,
                                              const TriangleLooks& looks,
                                              FaceCoverage* coverage) {
    const int factor = settings.supersample;
    const WireframeStyle style = wireframe_style(settings);
    const int width = placement.width * factor;
    const int height = placement.height * factor;
    // One canvas for each kind of line: its pixels at alpha 255 are where it paints.
    PixelBuffer lines = allocate_pixels(width, height);
    PixelBuffer alternate = allocate_pixels(width, height);
    PixelBuffer marks = allocate_pixels(width, height);
    if (!lines || !alternate || !marks) return {};
    // Coordinate 1 lands on the last sample, not one past it: on a width of 8, u = 1 gives x = 7
    // and u = 0.5 gives 3.5.
    const double scale_x = width - 1.0;
    const double scale_y = height - 1.0;
    const auto samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<unsigned> counts(samples, 0);
    std::vector<unsigned> before(samples, 0);
    std::vector<std::uint32_t> face_color(samples, settings.fill_color);
    // Six numbers make a triangle, u and v for each corner; an incomplete group at the end is
    // ignored.
    for (std::size_t t = 0; t + 6 <= uv.size(); t += 6) {
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) {
            const double u = uv[t + 2 * static_cast<std::size_t>(i)];
            const double v = uv[t + 2 * static_cast<std::size_t>(i) + 1];
            const double s = u - placement.tile_s;
            // The flip comes before the tile's shift, so tile_t is measured in flipped
            // coordinates.
            const double flipped = placement.flip_v ? 1.0 - v : v;
            x[i] = s * scale_x;
            y[i] = (flipped - placement.tile_t) * scale_y;
        }
        const std::size_t triangle = t / 6;
        const std::uint8_t edges = looks.edges != nullptr ? looks.edges[triangle] : 0;
        // Edge e joins corner e to the next one, edge 2 closing the triangle back to corner 0; its
        // flags are the base bits shifted by e.
        for (int e = 0; e < 3; ++e) {
            const int f = (e + 1) % 3;
            std::uint8_t* canvas = lines.get();
            if (looks.edges != nullptr) {
                if ((edges & (kEdgeDrawn << e)) == 0) continue;
                if ((edges & (kEdgeAlternate << e)) != 0) canvas = alternate.get();
            }
            // The ends are passed unsnapped: draw_thick_line rounds them to whole pixels itself,
            // whereas count_face works in 1/256 pixel.
            draw_thick_line(canvas, width, height, x[e], y[e], x[f], y[f], style);
        }
        if (looks.face_colors == nullptr) {
            count_face(x, y, width, height, &counts);
            continue;
        }
        // The samples whose count this face raises take its colour: faces come in file order.
        before = counts;
        // count_face reports only through the counts, so comparing them with the copy shows which
        // samples this face covered. A dropped face changes none and so recolours none.
        count_face(x, y, width, height, &counts);
        for (std::size_t i = 0; i < samples; ++i) {
            if (counts[i] != before[i]) face_color[i] = looks.face_colors[triangle];
        }
    }
    for (std::size_t m = 0; m < looks.mark_count; ++m) {
        const LineMark& mark = looks.marks[m];
        // Marks are only scaled, with no flip or tile shift, so their coordinates must already be
        // relative to this canvas.
        draw_thick_line(marks.get(), width, height, mark.s0 * scale_x, mark.t0 * scale_y,
                        mark.s1 * scale_x, mark.t1 * scale_y, style);
    }
    PixelBuffer canvas = allocate_pixels(width, height);
    if (!canvas) return {};
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t alpha = i * kBytesPerPixel + 3;
        // draw_thick_line writes alpha 255 whatever the line's colour or opacity, so alpha serves
        // as the mask. The order of the tests sets which kind wins.
        const Paint paint = marks[alpha] == 255       ? Paint::kMark
                            : alternate[alpha] == 255 ? Paint::kAlternate
                            : lines[alpha] == 255     ? Paint::kLine
                                                      : Paint::kNone;
        compose(settings, paint, counts[i], face_color[i], &canvas[i * kBytesPerPixel]);
    }
    if (coverage != nullptr) {
        *coverage = {};
        // Counted before the reduction, so the totals are in supersampled samples, not final
        // pixels. An overlapped sample is also a covered one.
        for (const unsigned n : counts) {
            coverage->covered += n >= 1 ? 1 : 0;
            coverage->overlapped += n >= 2 ? 1 : 0;
        }
    }
    if (factor > 1) canvas = downsample_canvas(canvas.get(), width, height, factor);
    if (!canvas) return {};
    const auto bytes =
        static_cast<std::size_t>(placement.width) * placement.height * kBytesPerPixel;
    return std::vector<std::uint8_t>(canvas.get(), canvas.get() + bytes);
}

std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv, int texture_size,
                                              const RenderSettings& settings,
                                              FaceCoverage* coverage) {
    CanvasPlacement square;
    square.width = square.height = texture_size;
    return render_whole_canvas(uv, square, settings, coverage);
}

std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv,
                                          const CanvasPlacement& placement,
                                          const RenderSettings& settings, int band_rows,
                                          Lookahead lookahead, FaceCoverage* coverage) {
    return render_in_bands(uv, placement, settings, TriangleLooks{}, band_rows, lookahead,
                           coverage);
}

std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv,
                                          const CanvasPlacement& placement,
                                          const RenderSettings& settings,
                                          const TriangleLooks& looks, int band_rows,
                                          Lookahead lookahead, FaceCoverage* coverage) {
    WireframeStyle style = wireframe_style(settings);
    style.count_coverage = coverage != nullptr;
    // Dividing by six drops an incomplete last triangle, as the loop in render_whole_canvas does.
    DrawAhead rows(WireframeRenderer(uv.data(), uv.size() / 6, placement, style, band_rows,
                                     nullptr, looks),
                   lookahead);
    const std::size_t stride = static_cast<std::size_t>(placement.width) * kBytesPerPixel;
    std::vector<std::uint8_t> image(stride * static_cast<std::size_t>(placement.height));
    for (int y = 0; y < placement.height; ++y) {
        // Each call to next_row moves on by one row, so it must be called exactly once per y, from
        // the top down.
        std::memcpy(image.data() + static_cast<std::size_t>(y) * stride, rows.next_row(), stride);
    }
    // The totals are read only after the last row has been taken, when nothing of the image is
    // left to draw.
    if (coverage != nullptr) {
        coverage->covered = rows.renderer().covered_samples();
        coverage->overlapped = rows.renderer().overlapped_samples();
    }
    return image;
}

std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv, int texture_size,
                                          const RenderSettings& settings, int band_rows,
                                          Lookahead lookahead, FaceCoverage* coverage) {
    CanvasPlacement square;
    square.width = square.height = texture_size;
    return render_in_bands(uv, square, settings, band_rows, lookahead, coverage);
}

}  // namespace ostrel::test
