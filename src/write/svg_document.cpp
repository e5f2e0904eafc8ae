// SVG output: corners mapped to output units, edges deduplicated by sorting them on a hash of
// their end points, and every number written by std::to_chars into a buffer flushed in blocks;
// a picture under the lines is a PNG encoded by libpng straight into base64 text (RFC 4648).
#include "write/svg_document.h"

#include "write/png_encoder.h"

#include "render/face_coverage.h"
#include "render/segment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 16;
constexpr std::size_t kEdgesPerPath = 1024;

// A growing text buffer that goes to the stream whenever it holds enough.
class SvgText {
public:
    explicit SvgText(std::FILE* stream) : stream_(stream) { text_.reserve(2 * kFlushBytes); }

    SvgText& operator<<(const char* text) {
        text_ += text;
        return *this;
    }
    SvgText& operator<<(double value) {
        char digits[32];
        const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, result.ptr);
        return *this;
    }
    SvgText& operator<<(int value) { return *this << static_cast<double>(value); }
    SvgText& operator<<(char c) {
        text_ += c;
        return *this;
    }

    void color(std::uint32_t rgb) {
        static const char kHex[] = "0123456789abcdef";
        text_ += '#';
        for (int shift = 20; shift >= 0; shift -= 4) text_ += kHex[(rgb >> shift) & 0xF];
    }

    // Sends what is buffered once there is enough of it (or, with force, all of it).
    bool flush(bool force, std::optional<SystemError>* error) {
        if (text_.size() < kFlushBytes && !force) return true;
        if (std::fwrite(text_.data(), 1, text_.size(), stream_) != text_.size()) {
            *error = SystemError::last();
            return false;
        }
        text_.clear();
        return true;
    }

private:
    std::FILE* stream_;
    std::string text_;
};

struct Point {
    double x, y;
    bool operator<(const Point& other) const {
        return x < other.x || (x == other.x && y < other.y);
    }
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

// The corners of every triangle in output units.
class OutputCorners {
public:
    OutputCorners(const double* uv, const CanvasPlacement& placement, int factor)
        : uv_(uv), mapping_(placement, 1), canvas_(placement, factor) {}

    // Whether the PNG of the same options fills the face: not when its corners, on the drawing
    // canvas, are not finite, lie too far out, or span no area.
    bool face_drawn(std::size_t triangle) const {
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) canvas_.map(uv_ + triangle * 6 + 2 * i, &x[i], &y[i]);
        FaceEdges edges;
        const Winding winding = snap_face(x, y, &edges);
        return winding != Winding::kUncoverable && winding != Winding::kDegenerate;
    }

    // Whether the PNG of the same options draws the edge: both end points round to pixels.
    bool edge_drawn(std::size_t triangle, int from) const {
        const int to = from == 2 ? 0 : from + 1;
        for (const int corner : {from, to}) {
            double x = 0.0, y = 0.0;
            std::int64_t px = 0, py = 0;
            canvas_.map(uv_ + triangle * 6 + 2 * corner, &x, &y);
            if (!round_to_pixel(x, &px) || !round_to_pixel(y, &py)) return false;
        }
        return true;
    }

    // Pixel centres in the document's units, where the PNG puts them.
    Point at(std::size_t triangle, int corner) const {
        double x = 0.0, y = 0.0;
        mapping_.map(uv_ + triangle * 6 + 2 * corner, &x, &y);
        return {x + 0.5, y + 0.5};
    }

private:
    const double* uv_;
    CanvasMapping mapping_;
    CanvasMapping canvas_;  // the PNG's drawing canvas
};

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether the box around the points, widened by margin, meets the view [0, W] × [0, H].
bool reaches_view(const Point* points, int count, double margin, const CanvasPlacement& view) {
    double left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    return right + margin >= 0.0 && left - margin <= view.width && bottom + margin >= 0.0 &&
           top - margin <= view.height;
}

// An edge's end points, the lesser first, so that both directions give one key.
void edge_key(const OutputCorners& corners, std::uint32_t edge, Point* a, Point* b) {
    const std::size_t triangle = edge / 3;
    const int from = static_cast<int>(edge % 3);
    *a = corners.at(triangle, from);
    *b = corners.at(triangle, from == 2 ? 0 : from + 1);
    if (*b < *a) std::swap(*a, *b);
}

bool write_faces(SvgText& out, const OutputCorners& corners, std::size_t triangles,
                 const CanvasPlacement& view, const SvgStyle& style,
                 const TriangleLooks& looks, std::optional<SystemError>* error) {
    out << "<g stroke=\"none\" fill=\"";
    out.color(style.fill_color);
    out << "\" fill-opacity=\"" << style.fill_alpha / 255.0 << "\">\n";
    for (std::size_t t = 0; t < triangles; ++t) {
        const Point p[3] = {corners.at(t, 0), corners.at(t, 1), corners.at(t, 2)};
        if (!finite(p[0]) || !finite(p[1]) || !finite(p[2]) || !reaches_view(p, 3, 0.0, view) ||
            !corners.face_drawn(t)) {
            continue;
        }
        out << "<path d=\"M" << p[0].x << ' ' << p[0].y << 'L' << p[1].x << ' ' << p[1].y << 'L'
            << p[2].x << ' ' << p[2].y << 'Z';
        if (looks.face_colors != nullptr) {
            out << "\" fill=\"";
            out.color(looks.face_colors[t]);
        }
        out << "\"/>\n";
        if (!out.flush(false, error)) return false;
    }
    out << "</g>\n";
    return true;
}

// A 64-bit hash of an edge's end points (−0 and +0 alike, as == takes them).
std::uint64_t edge_hash(const Point& a, const Point& b) {
    std::uint64_t hash = 0x9E3779B97F4A7C15u;
    for (const double value : {a.x, a.y, b.x, b.y}) {
        const double positive_zero = value + 0.0;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &positive_zero, sizeof bits);
        hash ^= bits + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2);
        hash ^= hash >> 31;
        hash *= 0xBF58476D1CE4E5B9u;
        hash ^= hash >> 29;
    }
    return hash;
}

struct EdgeRef {
    std::uint64_t hash;
    std::uint32_t index;  // triangle × 3 + the edge's first corner
    bool operator<(const EdgeRef& other) const {
        return hash < other.hash || (hash == other.hash && index < other.index);
    }
};

// Whether the looks write the edge in this group: every edge in the line colour's group without
// them; otherwise the drawn ones whose colour is the group's.
bool in_group(const TriangleLooks& looks, std::uint32_t edge, bool alternate) {
    if (looks.edges == nullptr) return !alternate;
    const std::uint8_t bits = looks.edges[edge / 3];
    const int k = static_cast<int>(edge % 3);
    return (bits & (kEdgeDrawn << k)) != 0 && ((bits & (kEdgeAlternate << k)) != 0) == alternate;
}

bool write_edges(SvgText& out, const OutputCorners& corners, std::size_t triangles,
                 const CanvasPlacement& view, const SvgStyle& style, const TriangleLooks& looks,
                 bool alternate, std::optional<SystemError>* error) {
    // Every edge that can be drawn and reaches the view, sorted by a hash of its end points so
    // that equal edges lie side by side (and are told apart from mere equal hashes).
    const double margin = style.stroke_width;
    if (triangles > std::numeric_limits<std::uint32_t>::max() / 3) throw std::bad_alloc();
    std::vector<EdgeRef> edges;
    edges.reserve(triangles * 3);
    for (std::uint32_t e = 0; e < triangles * 3; ++e) {
        Point ends[2];
        edge_key(corners, e, &ends[0], &ends[1]);
        if (in_group(looks, e, alternate) && finite(ends[0]) && finite(ends[1]) &&
            reaches_view(ends, 2, margin, view) &&
            corners.edge_drawn(e / 3, static_cast<int>(e % 3))) {
            edges.push_back({edge_hash(ends[0], ends[1]), e});
        }
    }
    std::sort(edges.begin(), edges.end());
    if (alternate && edges.empty()) return true;

    out << "<g fill=\"none\" stroke=\"";
    out.color(alternate ? style.alternate_color : style.line_color);
    out << "\" stroke-width=\"" << style.stroke_width
        << "\" stroke-linecap=\"square\" opacity=\"" << style.line_alpha / 255.0 << "\">\n";
    std::size_t in_path = 0;
    std::size_t run_start = 0;  // the first edge with the current hash
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].hash != edges[run_start].hash) run_start = i;
        Point a, b;
        edge_key(corners, edges[i].index, &a, &b);
        bool written = false;  // an equal edge earlier in the run
        for (std::size_t k = run_start; k < i && !written; ++k) {
            Point ka, kb;
            edge_key(corners, edges[k].index, &ka, &kb);
            written = ka == a && kb == b;
        }
        if (written) continue;
        out << (in_path == 0 ? "<path d=\"M" : "M") << a.x << ' ' << a.y << 'L' << b.x << ' '
            << b.y;
        if (++in_path == kEdgesPerPath) {
            out << "\"/>\n";
            in_path = 0;
        }
        if (!out.flush(false, error)) return false;
    }
    if (in_path != 0) out << "\"/>\n";
    out << "</g>\n";
    return true;
}

// The marks, opaque, as wide as the edges, their ends mapped as corners are.
bool write_marks(SvgText& out, const CanvasPlacement& view, const SvgStyle& style,
                 const TriangleLooks& looks, std::optional<SystemError>* error) {
    const double scale_x = view.width - 1.0;
    const double scale_y = view.height - 1.0;
    out << "<g fill=\"none\" stroke=\"";
    out.color(style.mark_color);
    out << "\" stroke-width=\"" << style.stroke_width << "\" stroke-linecap=\"square\">\n";
    for (std::size_t m = 0; m < looks.mark_count; ++m) {
        const LineMark& mark = looks.marks[m];
        const Point ends[2] = {{mark.s0 * scale_x + 0.5, mark.t0 * scale_y + 0.5},
                               {mark.s1 * scale_x + 0.5, mark.t1 * scale_y + 0.5}};
        if (!finite(ends[0]) || !finite(ends[1])) continue;
        out << "<path d=\"M" << ends[0].x << ' ' << ends[0].y << 'L' << ends[1].x << ' '
            << ends[1].y << "\"/>\n";
        if (!out.flush(false, error)) return false;
    }
    out << "</g>\n";
    return true;
}

// A PNG's bytes as base64 text on the stream: three bytes make four characters, sent in blocks.
class Base64Sink final : public PngByteSink {
public:
    explicit Base64Sink(std::FILE* stream) : stream_(stream) { text_.reserve(kFlushBytes + 4); }

    bool write(const std::uint8_t* data, std::size_t size, SystemError* error) override {
        for (std::size_t i = 0; i < size; ++i) {
            held_[held_count_++] = data[i];
            if (held_count_ < 3) continue;
            encode_held();
            if (text_.size() >= kFlushBytes && !send(error)) return false;
        }
        return true;
    }

    // The last one or two bytes, padded with '=', and whatever text is still held.
    bool finish(SystemError* error) {
        if (held_count_ > 0) encode_held();
        return send(error);
    }

private:
    // Encodes the one to three bytes held; fewer than three are padded.
    void encode_held() {
        static const char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 3; ++i) bits = bits << 8 | (i < held_count_ ? held_[i] : 0);
        for (std::size_t i = 0; i < 4; ++i) {
            text_ += i <= held_count_ ? kAlphabet[(bits >> (18 - 6 * i)) & 63] : '=';
        }
        held_count_ = 0;
    }

    bool send(SystemError* error) {
        if (std::fwrite(text_.data(), 1, text_.size(), stream_) != text_.size()) {
            *error = SystemError::last();
            return false;
        }
        text_.clear();
        return true;
    }

    std::FILE* stream_;
    std::string text_;
    std::uint8_t held_[3] = {};
    std::size_t held_count_ = 0;
};

// The picture under the lines: an <image> covering the view, its PNG written as it is encoded.
bool write_underlay(SvgText& out, std::FILE* stream, RowSource& rows,
                    const CanvasPlacement& placement, std::optional<SystemError>* error) {
    out << "<image x=\"0\" y=\"0\" width=\"" << placement.width << "\" height=\""
        << placement.height << "\" preserveAspectRatio=\"none\" "
        << "xlink:href=\"data:image/png;base64,";
    if (!out.flush(true, error)) return false;
    PngEncoder encoder;
    if (!encoder.ok()) {
        *error = SystemError::out_of_memory();
        return false;
    }
    Base64Sink sink(stream);
    EncodeFailure failure;
    SystemError write_error;
    if (!encoder.encode(rows, placement.width, placement.height, sink, &failure)) {
        switch (failure.kind) {
        case EncodeFailure::Kind::kWrite: *error = failure.system_error; break;
        case EncodeFailure::Kind::kMemory: *error = SystemError::out_of_memory(); break;
        case EncodeFailure::Kind::kLibpng: *error = SystemError::io_error(); break;
        }
        return false;
    }
    if (!sink.finish(&write_error)) {
        *error = write_error;
        return false;
    }
    out << "\"/>\n";
    return true;
}

}  // namespace

SvgStyle svg_style(const WireframeStyle& wireframe) {
    SvgStyle style;
    style.edges = wireframe.radius >= 0;
    style.stroke_width = (2.0 * static_cast<double>(wireframe.radius) + 1.0) /
                         static_cast<double>(wireframe.factor);
    style.factor = wireframe.factor;
    style.line_color = wireframe.color;
    style.line_alpha = wireframe.line_alpha;
    style.fill = wireframe.fill;
    style.fill_color = wireframe.fill_color;
    style.fill_alpha = wireframe.fill_alpha;
    style.alternate_color = wireframe.alternate_color;
    style.mark_color = wireframe.mark_color;
    return style;
}

bool write_svg(std::FILE* stream, const double* uv, std::size_t triangles,
               const CanvasPlacement& placement, const SvgStyle& style,
               std::optional<SystemError>* error, const TriangleLooks& looks,
               RowSource* under) {
    SvgText out(stream);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" ";
    if (under != nullptr) out << "xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";
    out << "width=\"" << placement.width << "\" height=\"" << placement.height
        << "\" viewBox=\"0 0 " << placement.width << ' ' << placement.height << "\">\n";
    if (under != nullptr && !write_underlay(out, stream, *under, placement, error)) return false;
    const OutputCorners corners(uv, placement, style.factor);
    if (style.fill && !write_faces(out, corners, triangles, placement, style, looks, error)) {
        return false;
    }
    if (style.edges) {
        for (const bool alternate : {false, true}) {
            if (!write_edges(out, corners, triangles, placement, style, looks, alternate, error)) {
                return false;
            }
        }
        if (looks.mark_count > 0 && !write_marks(out, placement, style, looks, error)) {
            return false;
        }
    }
    out << "</svg>\n";
    return out.flush(true, error);
}

}  // namespace ostrel
