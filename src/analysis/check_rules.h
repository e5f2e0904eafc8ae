// Check rules: limits on an image's figures, read from -check text and tested as printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/uv_report.h"

namespace ostrel {

enum class CheckKind { kOverlap, kGap, kOutside, kMirrored, kDegenerate, kIslands, kSkipped };

struct CheckRule {
    CheckKind kind = CheckKind::kOverlap;
    double limit = 0.0;
    // How the limit's text read: `number` false when it began with no number (or was NaN),
    // `plain` false when it was not a number alone (text after it, or no number).
    bool number = true;
    bool plain = true;
    std::string item;  // the rule as written, "islands=2x"
};

// What one image gives the report, the JSON line and the checks.
struct ImageFigures {
    UvReport report;                 // triangles, degenerate, mirrored, outside, coverage
    std::uint64_t islands = 0;
    std::uint64_t border_edges = 0;
    bool has_gap = false;            // some pair of islands has a gap above 0
    double min_gap = 0.0;            // the least one, texels
    std::uint32_t closest_a = 0;     // its islands, a < b
    std::uint32_t closest_b = 0;
    bool has_texel_density = false;  // meshes only
    double texel_density = 0.0;
    std::uint64_t skipped = 0;       // lines the layout reader skipped
};

// A rule broken: its name ("overlap", "gap", …), its limit and the value found, both as JSON
// numbers (the found value as printed: two decimals for overlap, three for gap).
struct Violation {
    std::string rule;
    std::string limit;
    std::string found;
};

// Reads `overlap=P,gap=N,outside=N,mirrored=N,degenerate=N,islands=N,skipped=N` (any of them,
// any order, repeats kept) into *rules, appending. Empty items are ignored. Each value is read
// as -w is: strtod, text that is no number giving 0; NaN reads as 0, and values beyond the
// largest double as the largest double (each rule says how plainly its text read, for a
// warning). False, with *err = "<item>: unknown check", for the first item that is not a known
// name followed by '=' (the item as written).
bool parse_check_rules(const std::string& text, std::vector<CheckRule>* rules,
                       std::string* err);

// The rules that the figures break, in the rules' order. Values are compared as printed:
// overlap breaks when the overlapping percentage printed with two decimals is above P; gap
// when the least gap printed with three decimals is below N (no gap breaks nothing); the
// counts (outside, mirrored, degenerate, islands, skipped) when above N.
std::vector<Violation> evaluate_checks(const std::vector<CheckRule>& rules,
                                       const ImageFigures& figures);

// "<path>: check failed: <rule> (<found>)\n". The path is printed as given.
std::string format_check_failure(const std::string& path, const Violation& violation);

// Shares are printed by format_percent (render/uv_report.h), as the UV report prints them.

// A gap in texels with three decimals.
std::string format_gap(double gap);

// The shortest decimal text that reads back as the same double (finite values only).
std::string format_shortest(double value);

}  // namespace ostrel
