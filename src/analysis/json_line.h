// One image's record as a line of JSON (JSON Lines), in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/check_rules.h"

namespace ostrel {

struct JsonImage {
    std::string input;                  // the layout's path, bytes as given
    std::optional<std::string> part;    // the mesh part, or null
    std::optional<int> tile;            // the UDIM number, or null
    std::optional<std::string> output;  // the image's path, or null (nothing written)
    int width = 0;
    int height = 0;
    ImageFigures figures;
    std::vector<Violation> violations;
};

// {"input", "part", "tile", "output", "width", "height", "triangles", "degenerate",
// "mirrored", "outside", "covered", "overlapping", "islands", "border_edges", "min_gap_px",
// "closest_islands", "texel_density", "skipped", "violations"} in that order, on one line
// ending in "\n". covered and overlapping are percentages with two decimals (format_percent),
// min_gap_px has three (null without a gap, closest_islands then null too, else [a, b]),
// texel_density two (null for layouts); violations are {"rule", "limit", "found"} objects with
// numbers for the last two. Strings go through json_string.
std::string json_image_line(const JsonImage& image);

// {"input", "part", "tile", "error"} for a file that failed, one line ending in "\n".
std::string json_error_line(const std::string& input, const std::optional<std::string>& part,
                            const std::optional<int>& tile, const std::string& error);

// The bytes as UTF-8: each well-formed sequence kept, each maximal ill-formed part (a byte that
// cannot start a sequence, or a sequence cut short; overlong forms, surrogates and values past
// U+10FFFF included) replaced by U+FFFD, as Unicode recommends.
std::string to_utf8(const std::string& bytes);

// A JSON string literal of to_utf8(text): quotes around it, '"' and '\' escaped, control
// characters below U+0020 as \b \f \n \r \t or \u00XX; everything else as is (RFC 8259).
std::string json_string(const std::string& text);

}  // namespace ostrel
