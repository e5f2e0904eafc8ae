// Band rendering of a wireframe: triangles bucket-sorted by first band, every edge entered in
// closed form at the band's first row, coverage painted as row spans, then reduced.
#include "render/band_renderer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "render/face_coverage.h"
#include "render/segment.h"

namespace ostrel {
namespace {

// A band of about this many coverage bytes stays in the processor's cache while it is painted
// and reduced.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
// Triangles are indexed with 32 bits.
constexpr std::size_t kMostTriangles = std::numeric_limits<std::uint32_t>::max();
// Spans shorter than this are painted without tracking the row's known run: only long spans,
// from wide brushes, are worth deduplicating.
constexpr int kShortSpan = 64;

int choose_band_rows(int width, int height, int factor, int requested) {
    const auto rows = requested > 0 ? std::min(requested, height)
                                    : static_cast<int>(std::min<std::size_t>(
                                          static_cast<std::size_t>(height),
                                          kBandBytes / static_cast<std::size_t>(width)));
    return std::max(factor, rows / factor * factor);
}

// Whether any triangle that may be drawn puts an edge in the alternate colour. Edges that are
// only drawn or left out (a mesh's authored edges) need no per-sample colours: the plain path
// paints the drawn ones and skips the rest.
bool uses_alternate_edges(const std::uint8_t* edges, std::size_t triangle_count,
                          const std::vector<std::uint32_t>* drawn) {
    constexpr std::uint8_t kAlternateEdges = kEdgeAlternate * 7;  // the alternate bits of 0, 1, 2
    if (edges == nullptr) return false;
    std::uint8_t any = 0;
    if (drawn != nullptr) {
        for (const std::uint32_t t : *drawn) any |= edges[t];
    } else {
        for (std::size_t t = 0; t < triangle_count; ++t) any |= edges[t];
    }
    return (any & kAlternateEdges) != 0;
}

// What paints a sample, as bits of its coverage byte when the looks differ by triangle: the
// line colour, the alternate colour (which wins over it), a mark (which wins over both). The
// plain path writes only kLineBit.
constexpr std::uint8_t kLineBit = 1;
constexpr std::uint8_t kAlternateBit = 2;
constexpr std::uint8_t kMarkBit = 4;

// Sets count coverage bytes to 1. Most spans are a few pixels long: those are written with two
// overlapping stores instead of a call.
inline void mark_drawn(std::uint8_t* cells, std::size_t count) {
    constexpr std::uint64_t kOnes8 = 0x0101010101010101u;
    constexpr std::uint32_t kOnes4 = 0x01010101u;
    if (count >= 8 && count <= 16) {
        std::memcpy(cells, &kOnes8, 8);
        std::memcpy(cells + count - 8, &kOnes8, 8);
    } else if (count >= 4 && count < 8) {
        std::memcpy(cells, &kOnes4, 4);
        std::memcpy(cells + count - 4, &kOnes4, 4);
    } else if (count < 4) {
        for (std::size_t i = 0; i < count; ++i) cells[i] = 1;
    } else {
        std::memset(cells, 1, count);
    }
}

}  // namespace

WireframeRenderer::WireframeRenderer(const double* uv, std::size_t triangle_count,
                                     const CanvasPlacement& placement,
                                     const WireframeStyle& style, int band_rows,
                                     const std::vector<std::uint32_t>* drawn,
                                     const TriangleLooks& looks)
    : uv_(uv),
      triangle_count_(triangle_count),
      drawn_(drawn),
      placement_(placement),
      style_(style),
      width_(placement.width * style.factor),
      height_(placement.height * style.factor),
      mapping_(placement, style.factor),
      band_rows_(choose_band_rows(width_, height_, style.factor, band_rows)),
      band_count_((height_ + band_rows_ - 1) / band_rows_),
      reducer_(style.factor, style.color, style.line_alpha),
      sample_reducer_(style.factor, style),
      counting_(style.counts_faces()),
      sample_colors_(style.fill || style.overlap),
      looks_(looks),
      with_looks_(looks.face_colors != nullptr || looks.mark_count > 0 ||
                  uses_alternate_edges(looks.edges, triangle_count, drawn)) {
    if (triangle_count_ > kMostTriangles) throw std::bad_alloc();
    const std::size_t band_bytes =
        static_cast<std::size_t>(band_rows_) * static_cast<std::size_t>(width_);
    coverage_.assign(band_bytes, 0);
    if (counting_) {
        faces_.assign(band_bytes, 0);
        face_steps_.assign(static_cast<std::size_t>(band_rows_) *
                               (static_cast<std::size_t>(width_) + 1), 0);
        if (looks_.face_colors != nullptr) last_face_.assign(band_bytes, 0);
    }
    if (with_looks_ && !counting_) no_faces_.assign(static_cast<std::size_t>(width_), 0);
    if (with_looks_ && last_face_.empty()) {
        no_last_face_.assign(static_cast<std::size_t>(width_), 0);
    }
    for (unsigned n = 0; n < 256; ++n) stacked_[n] = stacked_alpha(n, style_.fill_alpha);
    if (!last_face_.empty()) build_look_table();  // its samples' colours need stacked_
    rows_.assign(static_cast<std::size_t>(band_rows_), kCleanRow);
    sort_triangles();
    sort_marks();
}

// Marks columns first … last of one band row as drawn: the row's state, its coverage bytes,
// the canvas width, and the count of rows painted from edge to edge. Static, over what it is
// given, so that the byte stores, which may alias anything, do not make the compiler read the
// renderer's members again after every span.
[[gnu::always_inline]] inline void WireframeRenderer::paint_row_span(RowState& row,
                                                                      std::uint8_t* cells,
                                                                      int first, int last,
                                                                      int width, int* full_rows) {
    // A clean row's dirty range is empty the other way round, so that min and max just work.
    row.dirty_first = std::min(row.dirty_first, first);
    row.dirty_last = std::max(row.dirty_last, last);
    if (last - first < kShortSpan) {
        // The common case: a few pixels, cheaper to repaint than to reason about.
        mark_drawn(cells + first, static_cast<std::size_t>(last - first + 1));
        return;
    }
    const bool has_solid = row.solid_first <= row.solid_last;
    if (has_solid && first >= row.solid_first && last <= row.solid_last) return;
    if (has_solid && first <= row.solid_last + 1 && last >= row.solid_first - 1) {
        // Touches the known run: paint only what lies beyond it, and grow it.
        if (first < row.solid_first) {
            mark_drawn(cells + first, static_cast<std::size_t>(row.solid_first - first));
            row.solid_first = first;
        }
        if (last > row.solid_last) {
            mark_drawn(cells + row.solid_last + 1, static_cast<std::size_t>(last - row.solid_last));
            row.solid_last = last;
        }
    } else {
        mark_drawn(cells + first, static_cast<std::size_t>(last - first + 1));
        if (!has_solid || last - first > row.solid_last - row.solid_first) {
            row.solid_first = first;
            row.solid_last = last;
        }
    }
    if (row.solid_first == 0 && row.solid_last == width - 1) ++*full_rows;
}

// Adds bits to columns first … last of one band row: the painting of edges and marks whose
// colours differ, which no run of known samples can stand for.
inline void WireframeRenderer::paint_bits(int band_row, int first, int last, std::uint8_t bits) {
    RowState& row = rows_[static_cast<std::size_t>(band_row)];
    row.dirty_first = std::min(row.dirty_first, first);
    row.dirty_last = std::max(row.dirty_last, last);
    std::uint8_t* cells = coverage_.data() + static_cast<std::size_t>(band_row) * width_;
    for (int x = first; x <= last; ++x) cells[x] |= bits;
}

// Paints the rows of the band, down to band_last, that the triangle's three edges reach.
void WireframeRenderer::paint_triangle(std::size_t triangle, std::int64_t band_last) {
    double x[3], y[3];
    canvas_corners(triangle, x, y);
    if (counting_) count_faces(x, y, band_last, triangle);
    if (style_.radius < 0) return;
    const std::uint8_t edges = looks_.edges != nullptr ? looks_.edges[triangle] : 0;
    for (int edge = 0; edge < 3; ++edge) {
        if (looks_.edges != nullptr && (edges & (kEdgeDrawn << edge)) == 0) continue;
        const int a = edge;
        const int b = edge == 2 ? 0 : edge + 1;
        Segment segment;
        std::int64_t first = 0, last = 0;
        if (!make_segment(x[a], y[a], x[b], y[b], style_.radius, &segment) ||
            !segment_rows(segment, width_, height_, &first, &last) || last < band_first_ ||
            first > band_last) {
            continue;
        }
        const std::int64_t from = std::max(first, band_first_);
        const std::int64_t to = std::min(last, band_last);
        if (!with_looks_) {
            RowState* rows = rows_.data();
            std::uint8_t* coverage = coverage_.data();
            const std::int64_t band_first = band_first_;
            const int width = width_;
            int full_rows = full_rows_;
            for_each_span(segment, width, from, to, [&](int row, int c0, int c1) {
                const auto band_row = static_cast<std::size_t>(row - band_first);
                paint_row_span(rows[band_row],
                               coverage + band_row * static_cast<std::size_t>(width), c0, c1,
                               width, &full_rows);
            });
            full_rows_ = full_rows;
        } else {
            const std::uint8_t bits =
                (edges & (kEdgeAlternate << edge)) != 0 ? kAlternateBit : kLineBit;
            for_each_span(segment, width_, from, to, [this, bits](int row, int c0, int c1) {
                paint_bits(static_cast<int>(row - band_first_), c0, c1, bits);
            });
        }
    }
}

// Paints the rows of the band, down to band_last, that the marks reach, after every edge.
// The canvas rows a mark's brush reaches, false when it misses the canvas (or draws nothing).
bool WireframeRenderer::mark_rows(std::size_t mark, std::int64_t* first,
                                  std::int64_t* last) const {
    if (style_.radius < 0) return false;
    const LineMark& m = looks_.marks[mark];
    Segment segment;
    return make_segment(m.s0 * (width_ - 1.0), m.t0 * (height_ - 1.0), m.s1 * (width_ - 1.0),
                        m.t1 * (height_ - 1.0), style_.radius, &segment) &&
           segment_rows(segment, width_, height_, first, last);
}

// The marks sorted by the first band they reach, as the triangles are, so that a band only
// looks at the marks that reach it.
void WireframeRenderer::sort_marks() {
    if (!with_looks_ || looks_.mark_count == 0) return;
    std::vector<std::size_t> starting(static_cast<std::size_t>(band_count_) + 1, 0);
    std::vector<std::int64_t> ending(static_cast<std::size_t>(band_count_) + 1, 0);
    for (std::size_t m = 0; m < looks_.mark_count; ++m) {
        std::int64_t first = 0, last = 0;
        if (!mark_rows(m, &first, &last)) continue;
        ++starting[static_cast<std::size_t>(first / band_rows_)];
        ++ending[static_cast<std::size_t>(last / band_rows_) + 1];
    }
    mark_band_start_.assign(static_cast<std::size_t>(band_count_) + 1, 0);
    std::size_t total = 0;
    std::int64_t open = 0, most_open = 0;
    for (std::size_t band = 0; band < static_cast<std::size_t>(band_count_); ++band) {
        mark_band_start_[band] = total;
        total += starting[band];
        open += static_cast<std::int64_t>(starting[band]) - ending[band];
        most_open = std::max(most_open, open);
    }
    mark_band_start_[static_cast<std::size_t>(band_count_)] = total;
    marks_sorted_.resize(total);
    std::vector<std::size_t> fill(mark_band_start_.begin(), mark_band_start_.end() - 1);
    for (std::size_t m = 0; m < looks_.mark_count; ++m) {
        std::int64_t first = 0, last = 0;
        if (!mark_rows(m, &first, &last)) continue;
        marks_sorted_[fill[static_cast<std::size_t>(first / band_rows_)]++] = m;
    }
    active_marks_.reserve(static_cast<std::size_t>(most_open));
}

// Paints the mark's rows within the band.
void WireframeRenderer::paint_mark(std::size_t mark, std::int64_t band_last) {
    const LineMark& m = looks_.marks[mark];
    Segment segment;
    std::int64_t first = 0, last = 0;
    if (!make_segment(m.s0 * (width_ - 1.0), m.t0 * (height_ - 1.0), m.s1 * (width_ - 1.0),
                      m.t1 * (height_ - 1.0), style_.radius, &segment) ||
        !segment_rows(segment, width_, height_, &first, &last) || last < band_first_ ||
        first > band_last) {
        return;
    }
    for_each_span(segment, width_, std::max(first, band_first_), std::min(last, band_last),
                  [this](int row, int c0, int c1) {
                      paint_bits(static_cast<int>(row - band_first_), c0, c1, kMarkBit);
                  });
}

// The marks that reach the band: those carried from earlier bands, then those that begin in it,
// each kept for the next band while its rows reach below this one.
void WireframeRenderer::paint_marks(int band, std::int64_t band_last) {
    if (marks_sorted_.empty()) return;
    std::size_t kept = 0;
    for (const ActiveMark& mark : active_marks_) {
        paint_mark(mark.index, band_last);
        if (mark.last_band > static_cast<std::uint32_t>(band)) active_marks_[kept++] = mark;
    }
    active_marks_.resize(kept);
    const auto index = static_cast<std::size_t>(band);
    for (std::size_t i = mark_band_start_[index]; i < mark_band_start_[index + 1]; ++i) {
        const std::size_t mark = marks_sorted_[i];
        paint_mark(mark, band_last);
        std::int64_t first = 0, last = 0;
        mark_rows(mark, &first, &last);  // true for every sorted mark
        const auto last_band = static_cast<std::uint32_t>(last / band_rows_);
        if (last_band > static_cast<std::uint32_t>(band)) {
            active_marks_.push_back({mark, last_band});  // within the capacity reserved
        }
    }
}

// The triangle's corners on the drawing canvas.
void WireframeRenderer::canvas_corners(std::size_t triangle, double x[3], double y[3]) const {
    const double* corner = uv_ + triangle * 6;
    for (int i = 0; i < 3; ++i) mapping_.map(corner + 2 * i, &x[i], &y[i]);
}

// Counts, in every sample of the band down to band_last, the face when it covers the sample.
void WireframeRenderer::count_faces(const double x[3], const double y[3],
                                    std::int64_t band_last, std::size_t triangle) {
    FaceEdges edges;
    const Winding winding = snap_face(x, y, &edges);
    if (winding == Winding::kUncoverable || winding == Winding::kDegenerate) return;
    const std::int64_t first = std::max(edges.first_row, band_first_);
    const std::int64_t last = std::min(edges.last_row, band_last);
    for (std::int64_t row = first; row <= last; ++row) {
        int lo = 0, hi = 0;
        if (!row_span(edges, row, width_, &lo, &hi)) continue;
        const auto band_row = static_cast<std::size_t>(row - band_first_);
        RowState& state = rows_[band_row];
        state.faces_first = std::min(state.faces_first, lo);
        state.faces_last = std::max(state.faces_last, hi);
        // One step up where the span starts and one down past its end: the row's counts are
        // summed from the steps once every face of the band is in, so a face costs a step per
        // row it spans, not one per sample it covers.
        std::uint32_t* steps =
            face_steps_.data() + band_row * (static_cast<std::size_t>(width_) + 1);
        ++steps[lo];
        --steps[hi + 1];
        if (!last_face_.empty()) {
            // Bands take triangles out of file order: the latest one wins, whenever it comes.
            std::uint32_t* last_face =
                last_face_.data() + band_row * static_cast<std::size_t>(width_);
            const auto face = static_cast<std::uint32_t>(triangle) + 1;
            for (int x = lo; x <= hi; ++x) last_face[x] = std::max(last_face[x], face);
        }
    }
}

// Turns every row's steps into face counts, saturating at 255 (the stacked alpha stops
// changing well before), and clears the steps. The sums wrap modulo 2^32, which no count of
// triangles reaches, so they are exact.
void WireframeRenderer::sum_face_steps(int rows) {
    const std::size_t stride = static_cast<std::size_t>(width_) + 1;
    for (int r = 0; r < rows; ++r) {
        const RowState& row = rows_[static_cast<std::size_t>(r)];
        if (row.faces_first > row.faces_last) continue;
        std::uint32_t* steps = face_steps_.data() + static_cast<std::size_t>(r) * stride;
        std::uint8_t* cells = faces_.data() + static_cast<std::size_t>(r) * width_;
        std::uint32_t count = 0;
        for (int x = row.faces_first; x <= row.faces_last; ++x) {
            count += steps[x];
            steps[x] = 0;
            cells[x] = static_cast<std::uint8_t>(count < 255 ? count : 255);
        }
        steps[row.faces_last + 1] = 0;
    }
}

// The canvas rows that a triangle reaches, clipped to the canvas: a range that holds every row
// its edges paint and, when faces are counted, every row whose samples it covers. False when it
// reaches none: no edge can paint (fewer than two corners can be drawn, the brush is negative,
// or the brushed box misses the canvas) and the face covers nothing there.
bool WireframeRenderer::triangle_rows(std::size_t triangle, std::int64_t* first,
                                      std::int64_t* last) const {
    double x[3], y[3];
    canvas_corners(triangle, x, y);
    bool reached = false;
    if (counting_) {
        // The rows whose samples the face can cover.
        FaceEdges edges;
        const Winding winding = snap_face(x, y, &edges);
        if (winding != Winding::kUncoverable && winding != Winding::kDegenerate &&
            edges.first_row <= height_ - 1 && edges.last_row >= 0 &&
            edges.first_row <= edges.last_row) {
            *first = std::max<std::int64_t>(edges.first_row, 0);
            *last = std::min<std::int64_t>(edges.last_row, height_ - 1);
            reached = true;
        }
    }
    std::int64_t line_first = 0, line_last = 0;
    if (line_rows(x, y, &line_first, &line_last)) {
        *first = reached ? std::min(*first, line_first) : line_first;
        *last = reached ? std::max(*last, line_last) : line_last;
        reached = true;
    }
    return reached;
}

// The canvas rows that a triangle's brushed corners span, clipped to the canvas; false when no
// edge can paint.
bool WireframeRenderer::line_rows(const double x[3], const double y[3], std::int64_t* first,
                                  std::int64_t* last) const {
    if (style_.radius < 0) return false;
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), right = -left;
    std::int64_t top = left, bottom = -left;
    int drawable = 0;
    for (int i = 0; i < 3; ++i) {
        std::int64_t px = 0, py = 0;
        if (!round_to_pixel(x[i], &px) || !round_to_pixel(y[i], &py)) continue;
        ++drawable;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
    }
    if (drawable < 2) return false;  // every edge needs both of its corners
    const std::int64_t r = style_.radius;
    if (left - r > width_ - 1 || right + r < 0 || top - r > height_ - 1 || bottom + r < 0) {
        return false;
    }
    *first = std::max<std::int64_t>(top - r, 0);
    *last = std::min<std::int64_t>(bottom + r, height_ - 1);
    return true;
}

void WireframeRenderer::sort_triangles() {
    // A counting sort by the first band each triangle reaches, which is worked out twice
    // rather than stored: holding it would cost 4 bytes a triangle at the peak. Triangles that
    // reach no part of the canvas are dropped here.
    std::vector<std::int64_t> starting(static_cast<std::size_t>(band_count_) + 1, 0);
    std::vector<std::int64_t> ending(static_cast<std::size_t>(band_count_) + 1, 0);
    const std::size_t candidates = drawn_ != nullptr ? drawn_->size() : triangle_count_;
    for (std::size_t n = 0; n < candidates; ++n) {
        const std::size_t t = drawn_ != nullptr ? (*drawn_)[n] : n;
        std::int64_t first_row = 0, last_row = 0;
        if (!triangle_rows(t, &first_row, &last_row)) continue;
        ++starting[static_cast<std::size_t>(first_row / band_rows_)];
        ++ending[static_cast<std::size_t>(last_row / band_rows_) + 1];
    }

    band_start_.assign(static_cast<std::size_t>(band_count_) + 1, 0);
    std::size_t total = 0;
    std::int64_t open = 0;
    std::int64_t most_open = 0;
    for (int band = 0; band < band_count_; ++band) {
        band_start_[static_cast<std::size_t>(band)] = total;
        total += static_cast<std::size_t>(starting[static_cast<std::size_t>(band)]);
        open += starting[static_cast<std::size_t>(band)] - ending[static_cast<std::size_t>(band)];
        most_open = std::max(most_open, open);
    }
    band_start_[static_cast<std::size_t>(band_count_)] = total;

    sorted_.resize(total);
    std::vector<std::size_t> fill(band_start_.begin(), band_start_.end() - 1);
    for (std::size_t n = 0; n < candidates; ++n) {
        const std::size_t t = drawn_ != nullptr ? (*drawn_)[n] : n;
        std::int64_t first_row = 0, last_row = 0;
        if (!triangle_rows(t, &first_row, &last_row)) continue;
        sorted_[fill[static_cast<std::size_t>(first_row / band_rows_)]++] =
            static_cast<std::uint32_t>(t);
    }
    // Every triangle carried from band to band is open in the band it is carried into.
    active_.reserve(static_cast<std::size_t>(most_open));
}

int WireframeRenderer::render_band(std::uint8_t* out) {
    const int band = next_band_++;
    band_first_ = static_cast<std::int64_t>(band) * band_rows_;
    const int rows = std::min(band_rows_, static_cast<int>(height_ - band_first_));
    const std::int64_t band_last = band_first_ + rows - 1;
    full_rows_ = 0;

    // Triangles carried over from earlier bands, then those that begin in this one; each is
    // kept for the next band while its rows reach below this one. Once every row of the band
    // is painted from edge to edge, no triangle can change it: the rest are only carried.
    std::size_t kept = 0;
    for (const ActiveTriangle& triangle : active_) {
        if (counting_ || full_rows_ < rows) paint_triangle(triangle.index, band_last);
        if (triangle.last_band > static_cast<std::uint32_t>(band)) active_[kept++] = triangle;
    }
    active_.resize(kept);
    const auto band_index = static_cast<std::size_t>(band);
    for (std::size_t i = band_start_[band_index]; i < band_start_[band_index + 1]; ++i) {
        const std::uint32_t triangle = sorted_[i];
        if (counting_ || full_rows_ < rows) paint_triangle(triangle, band_last);
        std::int64_t first = 0, last = 0;
        triangle_rows(triangle, &first, &last);  // true for every sorted triangle
        const auto last_band = static_cast<std::uint32_t>(last / band_rows_);
        if (last_band > static_cast<std::uint32_t>(band)) {
            active_.push_back({triangle, last_band});  // within the capacity reserved when sorting
        }
    }
    if (with_looks_) paint_marks(band, band_last);
    if (counting_) sum_face_steps(rows);
    if (with_looks_) {
        reduce_looks(rows, out);
    } else if (sample_colors_) {
        reduce_samples(rows, out);
    } else {
        reduce_band(rows, out);
    }
    if (counting_) tally_and_clear_faces(rows);
    return rows / style_.factor;
}

// Reduces the band's rows into output rows and clears what was painted.
void WireframeRenderer::reduce_band(int rows, std::uint8_t* out_rows) {
    const int factor = style_.factor;
    const std::size_t out_stride = static_cast<std::size_t>(placement_.width) * kBytesPerPixel;
    for (int out_row = 0; out_row < rows / factor; ++out_row) {
        std::uint8_t* out = out_rows + static_cast<std::size_t>(out_row) * out_stride;
        const std::uint8_t* cells[CoverageReducer::kMaxFactor];
        int dirty_first = width_;
        int dirty_last = -1;
        bool all_full = true;
        for (int j = 0; j < factor; ++j) {
            const auto band_row = static_cast<std::size_t>(out_row * factor + j);
            const RowState& row = rows_[band_row];
            cells[j] = coverage_.data() + band_row * static_cast<std::size_t>(width_);
            if (row.dirty_first <= row.dirty_last) {
                dirty_first = std::min(dirty_first, row.dirty_first);
                dirty_last = std::max(dirty_last, row.dirty_last);
            }
            all_full = all_full && row.solid_first == 0 && row.solid_last == width_ - 1;
        }
        if (all_full) {
            for (int x = 0; x < placement_.width; ++x) {
                std::memcpy(out + static_cast<std::size_t>(x) * kBytesPerPixel,
                            reducer_.full_pixel(), kBytesPerPixel);
            }
        } else {
            std::memset(out, 0, out_stride);
            if (dirty_first <= dirty_last) {
                reducer_.reduce(cells, dirty_first / factor, dirty_last / factor, out);
            }
        }
    }
    clear_lines(rows);
}

// Reduces the band's samples, faces and lines together, through the palette, into output rows,
// and clears the line coverage (the face counts are tallied and cleared afterwards).
void WireframeRenderer::reduce_samples(int rows, std::uint8_t* out_rows) {
    const int factor = style_.factor;
    const std::size_t out_stride = static_cast<std::size_t>(placement_.width) * kBytesPerPixel;
    for (int out_row = 0; out_row < rows / factor; ++out_row) {
        std::uint8_t* out = out_rows + static_cast<std::size_t>(out_row) * out_stride;
        const std::uint8_t* lines[kMaxReductionFactor];
        const std::uint8_t* faces[kMaxReductionFactor];
        int first = width_;
        int last = -1;
        for (int j = 0; j < factor; ++j) {
            const auto band_row = static_cast<std::size_t>(out_row * factor + j);
            const RowState& row = rows_[band_row];
            lines[j] = coverage_.data() + band_row * static_cast<std::size_t>(width_);
            faces[j] = faces_.data() + band_row * static_cast<std::size_t>(width_);
            first = std::min({first, row.dirty_first, row.faces_first});
            last = std::max({last, row.dirty_last, row.faces_last});
        }
        std::memset(out, 0, out_stride);
        if (first <= last) sample_reducer_.reduce(faces, lines, first / factor, last / factor, out);
    }
    clear_lines(rows);
}

// A sample's RGBA, straight alpha, from what paints it (coverage bits), the faces that cover
// it and the colour of the last of them, by the rules of render/sample_palette: the colour
// under the line is the overlap colour (two faces or more, overlaps marked) or the last face's
// colour at α_n; a mark is opaque, the lines of either colour at the line opacity.
void WireframeRenderer::sample_color(std::uint8_t bits, unsigned faces,
                                     std::uint32_t face_color, std::uint8_t rgba[4]) const {
    std::uint32_t under = 0, under_alpha = 0;
    if (faces >= 2 && style_.overlap) {
        under = style_.overlap_color;
        under_alpha = 255;
    } else if (faces >= 1 && style_.fill) {
        under = face_color;
        under_alpha = stacked_[faces > 255 ? 255 : faces];
    }
    std::uint32_t line = 0, la = 0;
    if ((bits & kMarkBit) != 0) {
        line = style_.mark_color;
        la = 255;
    } else if ((bits & kAlternateBit) != 0) {
        line = style_.alternate_color;
        la = style_.line_alpha;
    } else if ((bits & kLineBit) != 0) {
        line = style_.color;
        la = style_.line_alpha;
    }
    const std::uint32_t d = la * 255 + under_alpha * (255 - la);
    const std::uint32_t alpha = (d + 127) / 255;
    if (alpha == 0) {
        std::memset(rgba, 0, kBytesPerPixel);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const std::uint32_t lc = (line >> shift) & 0xFFu;
        const std::uint32_t uc = (under >> shift) & 0xFFu;
        rgba[c] = static_cast<std::uint8_t>(
            (lc * la * 255 + uc * under_alpha * (255 - la) + d / 2) / d);
    }
    rgba[3] = static_cast<std::uint8_t>(alpha);
}

namespace {

constexpr std::size_t kMostLooks = 16;  // the fill colour's and fifteen face colours
// Every value of a sample's coverage bits.
constexpr std::size_t kBitsValues = (kLineBit | kAlternateBit | kMarkBit) + 1;

std::size_t look_entry(std::size_t look, std::uint8_t bits, std::uint8_t faces) {
    return ((look * kBitsValues + (bits & (kBitsValues - 1))) * 256 + faces) * kBytesPerPixel;
}

}  // namespace

// The face colours as looks, and every sample's RGBA by look, when there are at most
// kMostLooks colours (the fill colour among them); otherwise nothing, and samples are
// composed one by one.
void WireframeRenderer::build_look_table() {
    std::vector<std::uint32_t> colors = {style_.fill_color};
    face_look_.resize(triangle_count_);
    std::uint32_t previous_color = style_.fill_color;
    std::uint8_t previous_look = 0;
    for (std::size_t t = 0; t < triangle_count_; ++t) {
        const std::uint32_t color = looks_.face_colors[t];
        if (color != previous_color) {
            const auto look = static_cast<std::size_t>(
                std::find(colors.begin(), colors.end(), color) - colors.begin());
            if (look == colors.size()) {
                if (colors.size() == kMostLooks) {
                    face_look_ = {};
                    return;
                }
                colors.push_back(color);
            }
            previous_look = static_cast<std::uint8_t>(look);
            previous_color = color;
        }
        face_look_[t] = previous_look;
    }
    look_table_.resize(look_entry(colors.size(), 0, 0));
    for (std::size_t look = 0; look < colors.size(); ++look) {
        for (unsigned bits = 0; bits < kBitsValues; ++bits) {
            for (unsigned faces = 0; faces < 256; ++faces) {
                const auto b = static_cast<std::uint8_t>(bits);
                const auto f = static_cast<std::uint8_t>(faces);
                sample_color(b, f, colors[look], look_table_.data() + look_entry(look, b, f));
            }
        }
    }
}

// Reduces the band's samples when the looks differ by triangle: each sample composed from its
// coverage bits, its face count and its last face, then the tent reduction of
// render/coverage_reducer; a block whose samples are all alike is its sample's colour.
void WireframeRenderer::reduce_looks(int rows, std::uint8_t* out_rows) {
    if (!face_look_.empty()) {
        const std::uint8_t* look = face_look_.data();
        const std::uint8_t* table = look_table_.data();
        reduce_looks_with(rows, out_rows,
                          [look, table](std::uint8_t bits, std::uint8_t faces,
                                        std::uint32_t last, std::uint8_t rgba[4]) {
                              const std::size_t at =
                                  look_entry(last != 0 ? look[last - 1] : 0, bits, faces);
                              std::memcpy(rgba, table + at, kBytesPerPixel);
                          });
        return;
    }
    // Samples composed lately, by what composes them (the last face by its colour: the faces
    // of one island are alike): neighbouring samples are mostly alike, and along an edge a
    // few kinds take turns.
    struct Composed {
        std::uint64_t key = ~std::uint64_t{0};
        std::uint8_t rgba[4] = {0, 0, 0, 0};
    };
    constexpr std::size_t kComposed = 8;
    Composed composed[kComposed];
    const auto compose = [&](std::uint8_t bits, std::uint8_t faces, std::uint32_t last,
                             std::uint8_t rgba[4]) {
        const std::uint32_t face_color = last != 0 && looks_.face_colors != nullptr
                                             ? looks_.face_colors[last - 1]
                                             : style_.fill_color;
        const std::uint64_t key =
            bits | std::uint64_t{faces} << 8 | std::uint64_t{face_color} << 16;
        Composed& slot = composed[(bits ^ faces ^ face_color ^ face_color >> 8) % kComposed];
        if (slot.key != key) {
            sample_color(bits, faces, face_color, slot.rgba);
            slot.key = key;
        }
        std::memcpy(rgba, slot.rgba, kBytesPerPixel);
    };
    reduce_looks_with(rows, out_rows, compose);
}

template <typename Compose>
void WireframeRenderer::reduce_looks_with(int rows, std::uint8_t* out_rows, Compose compose) {
    const int factor = style_.factor;
    const TentWeights weights = tent_weights(factor);
    const std::size_t out_stride = static_cast<std::size_t>(placement_.width) * kBytesPerPixel;
    for (int out_row = 0; out_row < rows / factor; ++out_row) {
        std::uint8_t* out = out_rows + static_cast<std::size_t>(out_row) * out_stride;
        const std::uint8_t* lines[kMaxReductionFactor];
        const std::uint8_t* faces[kMaxReductionFactor];
        const std::uint32_t* last[kMaxReductionFactor];
        int first = width_;
        int last_column = -1;
        for (int j = 0; j < factor; ++j) {
            const auto band_row = static_cast<std::size_t>(out_row * factor + j);
            const RowState& row = rows_[band_row];
            const std::size_t at = band_row * static_cast<std::size_t>(width_);
            lines[j] = coverage_.data() + at;
            // Where counts or last faces are not kept, a row of zeros stands for them.
            faces[j] = counting_ ? faces_.data() + at : no_faces_.data();
            last[j] = last_face_.empty() ? no_last_face_.data() : last_face_.data() + at;
            first = std::min({first, row.dirty_first, row.faces_first});
            last_column = std::max({last_column, row.dirty_last, row.faces_last});
        }
        std::memset(out, 0, out_stride);
        if (first > last_column) continue;
        for (int ox = first / factor; ox <= last_column / factor; ++ox) {
            const std::size_t column = static_cast<std::size_t>(ox) * factor;
            const std::uint8_t bits0 = lines[0][column];
            const std::uint8_t faces0 = faces[0][column];
            const std::uint32_t last0 = last[0][column];
            bool uniform = true;
            for (int j = 0; j < factor && uniform; ++j) {
                for (int k = 0; k < factor; ++k) {
                    if (lines[j][column + k] != bits0 || faces[j][column + k] != faces0 ||
                        last[j][column + k] != last0) {
                        uniform = false;
                        break;
                    }
                }
            }
            std::uint8_t* dest = out + static_cast<std::size_t>(ox) * kBytesPerPixel;
            if (uniform) {
                compose(bits0, faces0, last0, dest);
                continue;
            }
            std::uint32_t alpha_sum = 0;
            std::uint32_t color_sum[3] = {0, 0, 0};
            for (int j = 0; j < factor; ++j) {
                for (int k = 0; k < factor; ++k) {
                    std::uint8_t p[4];
                    compose(lines[j][column + k], faces[j][column + k], last[j][column + k], p);
                    const std::uint32_t wa = weights.axis[k] * weights.axis[j] * p[3];
                    alpha_sum += wa;
                    for (int c = 0; c < 3; ++c) color_sum[c] += wa * p[c];
                }
            }
            const std::uint32_t alpha = alpha_sum / weights.block_total;
            if (alpha == 0) continue;
            for (int c = 0; c < 3; ++c) {
                dest[c] = static_cast<std::uint8_t>(color_sum[c] / alpha_sum);
            }
            dest[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    clear_lines(rows);
}

// Clears the line coverage of the band's rows and their line state; the face counts are
// cleared once they are tallied.
void WireframeRenderer::clear_lines(int rows) {
    for (int r = 0; r < rows; ++r) {
        RowState& row = rows_[static_cast<std::size_t>(r)];
        if (row.dirty_first <= row.dirty_last) {
            std::memset(coverage_.data() + static_cast<std::size_t>(r) * width_ + row.dirty_first,
                        0, static_cast<std::size_t>(row.dirty_last - row.dirty_first + 1));
        }
        const int faces_first = row.faces_first;
        const int faces_last = row.faces_last;
        row = kCleanRow;
        row.faces_first = faces_first;
        row.faces_last = faces_last;
    }
}

// Adds the band's covered and overlapped samples to the report's figures and clears the counts.
void WireframeRenderer::tally_and_clear_faces(int rows) {
    for (int r = 0; r < rows; ++r) {
        RowState& row = rows_[static_cast<std::size_t>(r)];
        if (row.faces_first > row.faces_last) continue;
        std::uint8_t* cells = faces_.data() + static_cast<std::size_t>(r) * width_;
        std::uint64_t covered = 0, overlapped = 0;
        for (int x = row.faces_first; x <= row.faces_last; ++x) {
            covered += cells[x] >= 1 ? 1 : 0;
            overlapped += cells[x] >= 2 ? 1 : 0;
        }
        covered_samples_ += covered;
        overlapped_samples_ += overlapped;
        std::memset(cells + row.faces_first, 0,
                    static_cast<std::size_t>(row.faces_last - row.faces_first + 1));
        if (!last_face_.empty()) {
            std::fill_n(last_face_.data() + static_cast<std::size_t>(r) * width_ + row.faces_first,
                        row.faces_last - row.faces_first + 1, 0u);
        }
        row.faces_first = kCleanRow.faces_first;
        row.faces_last = kCleanRow.faces_last;
    }
}

}  // namespace ostrel
