// Drawing a whole wireframe in horizontal bands, each reduced to image rows as soon as it is
// drawn, so that neither the supersampled canvas nor the final image is ever held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/coverage_reducer.h"
#include "plan/canvas.h"
#include "render/render_settings.h"
#include "render/sample_palette.h"

namespace ostrel {

// Renders triangles onto a (width × factor) × (height × factor)-pixel canvas and reduces it by
// the factor, giving exactly the image that drawing every edge on one whole canvas with the brush
// (Bresenham's walk with a (2r + 1)-pixel square at every point) and reducing that canvas with
// the tent weights would give. Single-threaded; render_band is called band after band.
//
// uv holds u then v for each corner, six doubles per triangle, and must outlive the renderer;
// corner (u, v) maps to the canvas point that placement gives (plan/canvas.h): with its
// defaults, (u × (side − 1), v × (side − 1)) on a square. Each triangle's edges
// are drawn A to B, B to C and C to A. Where the style counts faces (fill, overlaps, the report),
// each sample also counts the triangles that cover it (render/face_coverage), and its colour
// follows render/sample_palette. The canvas is drawn a band of rows at a time: triangles are
// sorted once by the first band they reach, each band paints only the rows of the edges and
// faces that cross it (entering every edge's walk in closed form), and is then reduced and
// cleared for the next; marks are sorted by band the same way. Memory is a band of one byte per
// supersampled pixel (six when faces are counted), four bytes per triangle, and eight more for
// each triangle that the busiest band has open at once (eight bytes per mark, sixteen per mark
// open at once).
class WireframeRenderer {
public:
    // Sorts the triangles and allocates all the memory the rendering needs; throws
    // std::bad_alloc when it cannot. Nothing is allocated afterwards. Output sides ≥ 1, each
    // side × factor ≤ 65536, factor 1, 2 or 4, and triangle_count < 2^32. band_rows
    // chooses the band height in canvas rows (rounded down to a multiple of the factor, at least
    // the factor); 0 picks one that keeps a band within the processor's cache. drawn, when
    // not null, lists in increasing order the only triangles that may reach the canvas (a UDIM
    // tile's), so that the others are not even looked at; it must outlive the renderer.
    //
    // looks gives what differs from triangle to triangle (render/render_settings.h): face
    // colours, which edges are drawn in which of the two line colours, and marks over
    // everything; its arrays must outlive the renderer. With none of them the drawing takes
    // the plain path, unchanged; so do edges that are only drawn or left out (none in the
    // alternate colour, among the triangles that may be drawn), which the plain path skips.
    // With face colours, a band also holds four bytes per supersampled pixel: the last face,
    // in file order, that covers it.
    WireframeRenderer(const double* uv, std::size_t triangle_count,
                      const CanvasPlacement& placement, const WireframeStyle& style,
                      int band_rows = 0, const std::vector<std::uint32_t>* drawn = nullptr,
                      const TriangleLooks& looks = {});

    // Draws and reduces the next band (bands run top to bottom, band_count() in all) and
    // writes its rows of the output_width × output_height RGBA image to out, one after another
    // with no gap; returns how many (at most output_rows_per_band()).
    int render_band(std::uint8_t* out);

    int band_count() const { return band_count_; }
    // Once every band is rendered: how many canvas samples one face or more covers, and two or
    // more (both 0 unless the style counts faces), out of sample_count().
    std::uint64_t covered_samples() const { return covered_samples_; }
    std::uint64_t overlapped_samples() const { return overlapped_samples_; }
    std::uint64_t sample_count() const {
        return static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    }
    int output_rows_per_band() const { return band_rows_ / style_.factor; }
    int output_width() const { return placement_.width; }
    int output_height() const { return placement_.height; }

private:
    // What has been painted in one canvas row of the band: the columns between the first and the
    // last painted pixel, and one run of long spans known to be painted throughout (so that
    // repeated wide brushes cost nothing). A row is full when that run covers it.
    struct RowState {
        int dirty_first;
        int dirty_last;
        int solid_first;
        int solid_last;
        int faces_first;  // the columns between the first and the last sample a face covers
        int faces_last;
    };
    static constexpr RowState kCleanRow = {std::numeric_limits<int>::max(), -1, 1, 0,
                                           std::numeric_limits<int>::max(), -1};  // empty

    bool triangle_rows(std::size_t triangle, std::int64_t* first, std::int64_t* last) const;
    bool line_rows(const double x[3], const double y[3], std::int64_t* first,
                   std::int64_t* last) const;
    void canvas_corners(std::size_t triangle, double x[3], double y[3]) const;
    void sort_triangles();
    void paint_triangle(std::size_t triangle, std::int64_t band_last);
    static void paint_row_span(RowState& row, std::uint8_t* cells, int first, int last, int width,
                               int* full_rows);
    void paint_bits(int band_row, int first, int last, std::uint8_t bits);
    bool mark_rows(std::size_t mark, std::int64_t* first, std::int64_t* last) const;
    void sort_marks();
    void paint_mark(std::size_t mark, std::int64_t band_last);
    void paint_marks(int band, std::int64_t band_last);
    void count_faces(const double x[3], const double y[3], std::int64_t band_last,
                     std::size_t triangle);
    void reduce_looks(int rows, std::uint8_t* out);
    template <typename Compose>
    void reduce_looks_with(int rows, std::uint8_t* out, Compose compose);
    void build_look_table();
    void sample_color(std::uint8_t bits, unsigned faces, std::uint32_t face_color,
                      std::uint8_t rgba[4]) const;
    void reduce_band(int rows, std::uint8_t* out);
    void reduce_samples(int rows, std::uint8_t* out);
    void clear_lines(int rows);
    void sum_face_steps(int rows);
    void tally_and_clear_faces(int rows);

    const double* uv_;
    std::size_t triangle_count_;
    const std::vector<std::uint32_t>* drawn_;
    CanvasPlacement placement_;
    WireframeStyle style_;
    int width_;   // the drawing canvas
    int height_;
    CanvasMapping mapping_;
    int band_rows_;
    int band_count_;
    CoverageReducer reducer_;
    SampleReducer sample_reducer_;
    bool counting_;        // faces are counted: fill, overlaps or the report
    bool sample_colors_;   // faces show in the image: every sample goes through the palette
    TriangleLooks looks_;
    // looks_ has face colours, marks or alternate edges: every sample is composed from its
    // parts
    bool with_looks_;
    std::uint8_t stacked_[256] = {};  // α_n for the fill opacity, n faces
    // When the face colours are few (an island's colours): each triangle's colour as a look
    // (0: the fill colour, which samples without a face take), and every sample's RGBA by
    // (look, coverage bits, face count), so that composing a sample is a lookup. Empty
    // otherwise.
    std::vector<std::uint8_t> face_look_;
    std::vector<std::uint8_t> look_table_;

    // Triangle indices sorted by the first band they reach, and where each band's part starts.
    std::vector<std::uint32_t> sorted_;
    std::vector<std::size_t> band_start_;
    // Triangles that reached an earlier band and go on below it, with the last band they reach.
    struct ActiveTriangle {
        std::uint32_t index;
        std::uint32_t last_band;
    };
    std::vector<ActiveTriangle> active_;
    // The marks likewise: sorted by the first band they reach, and those carried on below.
    std::vector<std::size_t> marks_sorted_;
    std::vector<std::size_t> mark_band_start_;
    struct ActiveMark {
        std::size_t index;
        std::uint32_t last_band;
    };
    std::vector<ActiveMark> active_marks_;

    std::vector<std::uint8_t> coverage_;  // band_rows_ × width_ bytes: 1 where drawn
    std::vector<std::uint8_t> faces_;     // band_rows_ × width_ bytes: faces covering, up to 255
    // With face colours, band_rows_ × width_: 1 + the last triangle in file order covering
    // each sample, 0 where none does.
    std::vector<std::uint32_t> last_face_;
    // With looks, a row of zero counts and one of no last face, for what is not kept.
    std::vector<std::uint8_t> no_faces_;
    std::vector<std::uint32_t> no_last_face_;
    // band_rows_ × (width_ + 1): where each row's face count steps up and down
    std::vector<std::uint32_t> face_steps_;
    std::uint64_t covered_samples_ = 0;
    std::uint64_t overlapped_samples_ = 0;
    std::vector<RowState> rows_;
    int full_rows_ = 0;  // rows of the band painted from edge to edge
    std::int64_t band_first_ = 0;
    int next_band_ = 0;
};

}  // namespace ostrel
