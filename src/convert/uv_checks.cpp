// The UV checks of one conversion: islands found once a file, gaps once an image, border edges
// found again on every triangle through an open-addressing hash set of their end points.
#include "convert/uv_checks.h"

#include <algorithm>
#include <bit>

namespace ostrel {
namespace {

constexpr std::uint8_t kAllEdgesDrawn = kEdgeDrawn * 7;

// An edge as the unordered pair of its end points, −0.0 taken as 0.0 (as the islands take it).
struct EdgeKey {
    double u0, v0, u1, v1;
    bool operator==(const EdgeKey& other) const {
        return u0 == other.u0 && v0 == other.v0 && u1 == other.u1 && v1 == other.v1;
    }
};

EdgeKey edge_key(double u0, double v0, double u1, double v1) {
    const bool swapped = u1 < u0 || (u1 == u0 && v1 < v0);
    return swapped ? EdgeKey{u1 + 0.0, v1 + 0.0, u0 + 0.0, v0 + 0.0}
                   : EdgeKey{u0 + 0.0, v0 + 0.0, u1 + 0.0, v1 + 0.0};
}

std::uint64_t edge_hash(const EdgeKey& key) {
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (const double value : {key.u0, key.v0, key.u1, key.v1}) {
        h ^= std::bit_cast<std::uint64_t>(value) + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9u;
        h ^= h >> 29;
    }
    return h;
}

// The border edges' end points, in an open-addressing table (linear probing, at most half
// full): a lookup for every edge of every triangle stays cheap however many there are.
class BorderSet {
public:
    explicit BorderSet(std::size_t count) {
        std::size_t size = 16;
        while (size / 2 < count) size *= 2;
        slots_.resize(size);
        used_.assign(size, 0);
    }

    void insert(const EdgeKey& key) {
        for (std::size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (used_[i] == 0) {
                slots_[i] = key;
                used_[i] = 1;
                return;
            }
            if (slots_[i] == key) return;
        }
    }

    // NaN end points equal nothing, so such an edge is never found: the border list names it.
    bool contains(const EdgeKey& key) const {
        for (std::size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (used_[i] == 0) return false;
            if (slots_[i] == key) return true;
        }
    }

private:
    std::size_t slot(const EdgeKey& key) const {
        return static_cast<std::size_t>(edge_hash(key)) & (slots_.size() - 1);
    }

    std::vector<EdgeKey> slots_;
    std::vector<std::uint8_t> used_;
};

// Every edge of every triangle drawn, in the alternate colour where its end points make a
// border edge.
std::vector<std::uint8_t> border_looks(const double* uv, std::size_t triangles,
                                       const IslandMap& islands) {
    std::vector<std::uint8_t> edges(triangles, kAllEdgesDrawn);
    if (islands.border.empty()) return edges;
    BorderSet border(islands.border.size());
    for (const BorderEdge& edge : islands.border) {
        edges[edge.triangle] |= static_cast<std::uint8_t>(kEdgeAlternate << edge.edge);
        border.insert(edge_key(edge.u0, edge.v0, edge.u1, edge.v1));
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        const double* c = uv + t * 6;
        for (int e = 0; e < 3; ++e) {
            const int f = e == 2 ? 0 : e + 1;
            if (border.contains(edge_key(c[2 * e], c[2 * e + 1], c[2 * f], c[2 * f + 1]))) {
                edges[t] |= static_cast<std::uint8_t>(kEdgeAlternate << e);
            }
        }
    }
    return edges;
}

}  // namespace

bool needs_islands(const ConversionOptions& options) {
    return options.render.islands || options.render.border || options.gap_limit > 0.0 ||
           options.json || !options.checks.empty();
}

bool analyse_file(const std::string& path, const Layout& layout, std::size_t triangles,
                  const ConversionOptions& options, FileAnalysis* analysis, Failures* failures,
                  const std::uint32_t* piece) {
    if (!needs_islands(options)) return true;
    std::string err;
    if (!find_islands(layout.uv.data(), triangles, piece, &analysis->islands, &err)) {
        failures->push_back({path, err});
        return false;
    }
    analysis->has_islands = true;
    if (options.render.islands && !options.dry_run) {
        analysis->face_colors.resize(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            analysis->face_colors[t] = island_colour(analysis->islands.island[t]);
        }
    }
    if (options.render.border && !options.dry_run) {
        analysis->edges = border_looks(layout.uv.data(), triangles, analysis->islands);
    }
    return true;
}

void analyse_image(const Layout& layout, std::size_t triangles, const FileAnalysis& file,
                   const ImageJob& job, const ConversionOptions& options, ImageAnalysis* image) {
    bool gap_rule = false;
    for (const CheckRule& rule : options.checks) {
        gap_rule = gap_rule || rule.kind == CheckKind::kGap;
    }
    if (!file.has_islands || !(options.gap_limit > 0.0 || options.json || gap_rule)) return;
    // Without an image, or without -gap, no pair is marked: the least gap is all there is to
    // find.
    if (options.dry_run || !(options.gap_limit > 0.0)) {
        image->gaps = find_least_gap(layout.uv.data(), triangles, file.islands, job.placement,
                                     job.members);
        image->has_gaps = true;
        return;
    }
    image->gaps = find_closest_islands(layout.uv.data(), triangles, file.islands, job.placement,
                                       job.members, options.gap_limit);
    image->has_gaps = true;
    image->marks.reserve(image->gaps.close.size());
    for (const IslandGap& gap : image->gaps.close) {
        image->marks.push_back({gap.a_s, gap.a_t, gap.b_s, gap.b_t});
    }
}

TriangleLooks image_looks(const FileAnalysis& file, const ImageAnalysis& image) {
    TriangleLooks looks;
    if (!file.face_colors.empty()) looks.face_colors = file.face_colors.data();
    if (!file.edges.empty()) looks.edges = file.edges.data();
    if (!image.marks.empty()) {
        looks.marks = image.marks.data();
        looks.mark_count = image.marks.size();
    }
    return looks;
}

ImageFigures image_figures(const UvReport& report, const Layout& layout,
                           const FileAnalysis& file, const ImageAnalysis& image,
                           const ImageJob& job) {
    ImageFigures figures;
    figures.report = report;
    figures.skipped = layout.skipped_lines > 0 ? static_cast<std::uint64_t>(layout.skipped_lines)
                                               : 0;
    if (file.has_islands) {
        const IslandMap& islands = file.islands;
        if (job.members == nullptr) {
            figures.islands = islands.count;
            figures.border_edges = islands.border.size();
        } else {
            // A tile's own: the islands that hold one of its triangles, the border edges whose
            // first triangle is one of them (members are in increasing order).
            std::vector<bool> seen(static_cast<std::size_t>(islands.count) + 1, false);
            for (const std::uint32_t t : *job.members) {
                const std::uint32_t island = islands.island[t];
                if (!seen[island]) {
                    seen[island] = true;
                    ++figures.islands;
                }
            }
            for (const BorderEdge& edge : islands.border) {
                figures.border_edges += std::binary_search(job.members->begin(),
                                                           job.members->end(), edge.triangle)
                                            ? 1
                                            : 0;
            }
        }
    }
    if (image.has_gaps && image.gaps.has_least) {
        figures.has_gap = true;
        figures.min_gap = image.gaps.least;
        figures.closest_a = image.gaps.least_a;
        figures.closest_b = image.gaps.least_b;
    }
    return figures;
}

}  // namespace ostrel
