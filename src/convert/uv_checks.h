// What the UV checks give a conversion: a file's islands and the looks they give its faces and
// edges, each image's gaps and marks, and the figures its report, JSON line and checks use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/check_rules.h"
#include "analysis/island_gaps.h"
#include "analysis/islands.h"
#include "convert/failure.h"
#include "platform/working_memory.h"
#include "plan/image_plan.h"
#include "read/layout.h"
#include "render/render_settings.h"

namespace ostrel {

// A file's islands (per file: UDIM tiles keep the file's numbering), and the per-triangle
// arrays the renderer draws them with.
struct FileAnalysis {
    bool has_islands = false;                // found: the options need them
    IslandMap islands;
    std::vector<std::uint32_t> face_colors;  // -islands: each face in its island's colour
    std::vector<std::uint8_t> edges;         // -border: every edge drawn, border edges marked
};

// One image's gaps between islands (over its own triangles, at its own placement and size),
// and the marks -gap draws for them.
struct ImageAnalysis {
    bool has_gaps = false;
    GapResult gaps;
    WorkingVector<LineMark> marks;
};

// Whether the options ask for anything that needs the islands: -islands, -border, -gap, -json
// or -check.
bool needs_islands(const ConversionOptions& options);

// Whether the options ask for the gaps between islands: -gap, -json or a gap rule.
bool needs_gaps(const ConversionOptions& options);

// Finds the islands of the layout's first `triangles` triangles, and the face colours and edge
// marks that -islands and -border draw. `piece`, when not null, gives each triangle a piece id
// that joins all triangles with the same id (a mesh polygon's triangulation, analysis/islands.h).
// False, with the failure added, when there are too many triangles to number. May throw
// std::bad_alloc.
bool analyse_file(const std::string& path, const Layout& layout, std::size_t triangles,
                  const ConversionOptions& options, FileAnalysis* analysis, Failures* failures,
                  const std::uint32_t* piece = nullptr);

// The gaps of the job's image, when the options need them (-gap, -json or a gap rule), and
// a mark for every pair of islands closer than -gap. False, with the reason in *failures
// (named by path), when too many pairs of islands touch or lie close together to be measured.
// May throw std::bad_alloc.
bool analyse_image(const std::string& path, const Layout& layout, std::size_t triangles,
                   const FileAnalysis& file, const ImageJob& job,
                   const ConversionOptions& options, ImageAnalysis* image, Failures* failures);

// The looks that the analyses give the job's drawing (arrays owned by them, which must outlive
// the drawing).
TriangleLooks image_looks(const FileAnalysis& file, const ImageAnalysis& image);

// The figures of one image: its report (counted), its islands (those that hold one of its
// triangles) and border edges (those whose first triangle is one of its own), its least gap,
// and the lines the reader skipped.
ImageFigures image_figures(const UvReport& report, const Layout& layout,
                           const FileAnalysis& file, const ImageAnalysis& image,
                           const ImageJob& job);

}  // namespace ostrel
