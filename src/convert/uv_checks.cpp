// The UV checks of one conversion: islands (and with them every triangle's border edges) found
// once a file, gaps once an image.
#include "convert/uv_checks.h"

#include <algorithm>

namespace ostrel {
namespace {

// Seven is binary 111, so the product sets the drawn flag of edges 0, 1 and 2 at once, with the
// same one-bit step per edge that border_looks uses for kEdgeAlternate.
constexpr std::uint8_t kAllEdgesDrawn = kEdgeDrawn * 7;
// Inclusive: 20000 triangles already get options.analysis_threads, 19999 run on one thread.
constexpr std::size_t kTrianglesForThreads = 20000;

// Every edge of every triangle drawn, in the alternate colour where it is a border edge.
std::vector<std::uint8_t> border_looks(std::size_t triangles, const IslandMap& islands) {
    std::vector<std::uint8_t> edges(triangles, kAllEdgesDrawn);
    // The second bound keeps the read inside border_sides when it is shorter than the triangle
    // count; triangles past its end keep plain drawn edges.
    for (std::size_t t = 0; t < triangles && t < islands.border_sides.size(); ++t) {
        const std::uint8_t sides = islands.border_sides[t];
        for (int e = 0; e < 3; ++e) {
            // Bit e of sides stands for edge e: sides = 5 (binary 101) adds the alternate flag to
            // edges 0 and 2, while edge 1 stays as drawn.
            if ((sides >> e & 1) != 0) edges[t] |= static_cast<std::uint8_t>(kEdgeAlternate << e);
        }
    }
    return edges;
}

}  // namespace

// Must hold whenever needs_gaps does, since analyse_image quietly skips its search when no islands
// were found. An option added there has to be covered here too; a gap rule already is, through the
// non-empty checks.
bool needs_islands(const ConversionOptions& options) {
    return options.render.islands || options.render.border || options.gap_limit > 0.0 ||
           options.json || !options.checks.empty();
}

bool needs_gaps(const ConversionOptions& options) {
    const bool gap_rule =
        std::any_of(options.checks.begin(), options.checks.end(),
                    [](const CheckRule& rule) { return rule.kind == CheckKind::kGap; });
    return options.gap_limit > 0.0 || options.json || gap_rule;
}

bool analyse_file(const std::string& path, const Layout& layout, std::size_t triangles,
                  const ConversionOptions& options, FileAnalysis* analysis, Failures* failures,
                  const std::uint32_t* piece) {
    // Success without islands: has_islands stays false, and the later steps test that flag before
    // they use the map.
    if (!needs_islands(options)) return true;
    std::string err;
    if (!find_islands(layout.uv.data(), triangles, piece, &analysis->islands, &err)) {
        failures->push_back({path, err});
        return false;
    }
    analysis->has_islands = true;
    // A dry run still needs the islands for its figures, but not these per-triangle arrays. Left
    // empty, they make image_looks set no pointer for them.
    if (options.render.islands && !options.dry_run) {
        analysis->face_colors.resize(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            analysis->face_colors[t] = island_colour(analysis->islands.island[t]);
        }
    }
    if (options.render.border && !options.dry_run) {
        analysis->edges = border_looks(triangles, analysis->islands);
    }
    return true;
}

bool analyse_image(const std::string& path, const Layout& layout, std::size_t triangles,
                   const FileAnalysis& file, const ImageJob& job,
                   const ConversionOptions& options, ImageAnalysis* image, Failures* failures) {
    // Relies on analyse_file having filled `file` first.
    if (!file.has_islands || !needs_gaps(options)) return true;
    // A few thousand triangles take less time than threads take to start.
    const unsigned threads = triangles >= kTrianglesForThreads ? options.analysis_threads : 1;
    // Without an image, or without -gap, no pair is marked: the least gap is all there is to
    // find.
    if (options.dry_run || !(options.gap_limit > 0.0)) {
        image->gaps = find_least_gap(layout.uv.data(), triangles, file.islands, job.placement,
                                     job.members, threads);
    } else {
        image->gaps = find_closest_islands(layout.uv.data(), triangles, file.islands,
                                           job.placement, job.members, options.gap_limit,
                                           threads);
    }
    // Returns before has_gaps is set, so image_figures takes nothing from a search that was given
    // up.
    if (image->gaps.too_many_pairs) {
        std::string message = "too many pairs of islands touch or lie close together (more than ";
        message += std::to_string(kMostGapPairs);
        message += ") for the gap search";
        failures->push_back({path, message});
        return false;
    }
    image->has_gaps = true;
    image->marks.reserve(image->gaps.close.size());
    for (const IslandGap& gap : image->gaps.close) {
        image->marks.push_back({gap.a_s, gap.a_t, gap.b_s, gap.b_t});
    }
    return true;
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
    // A count of zero or less becomes 0; casting a negative one to unsigned would wrap it to a
    // huge number.
    figures.skipped = layout.skipped_lines > 0 ? static_cast<std::uint64_t>(layout.skipped_lines)
                                               : 0;
    if (file.has_islands) {
        const IslandMap& islands = file.islands;
        // Null members mean that the image covers the whole file, so the file's totals serve as
        // they are.
        if (job.members == nullptr) {
            figures.islands = islands.count;
            figures.border_edges = islands.border.size();
        } else {
            // A tile's own: the islands that hold one of its triangles, the border edges whose
            // first triangle is one of them (members are in increasing order).
            std::vector<bool> seen(static_cast<std::size_t>(islands.count) + 1, false);
            // Counts distinct islands: triangles on islands 2, 2 and 5 add two. An island with
            // triangles in two tiles counts in both, so the tiles' sums can exceed the file's
            // total.
            for (const std::uint32_t t : *job.members) {
                const std::uint32_t island = islands.island[t];
                if (!seen[island]) {
                    seen[island] = true;
                    ++figures.islands;
                }
            }
            // The search needs members sorted; out of order it would miss edges. Testing only an
            // edge's first triangle keeps a border edge shared by two tiles from counting in both.
            for (const BorderEdge& edge : islands.border) {
                figures.border_edges += std::binary_search(job.members->begin(),
                                                           job.members->end(), edge.triangle)
                                            ? 1
                                            : 0;
            }
        }
    }
    // A finished search may still have no least gap to give; has_gap is then not set here, and the
    // distance and the island pair are left alone.
    if (image.has_gaps && image.gaps.has_least) {
        figures.has_gap = true;
        figures.min_gap = image.gaps.least;
        figures.closest_a = image.gaps.least_a;
        figures.closest_b = image.gaps.least_b;
    }
    return figures;
}

}  // namespace ostrel
