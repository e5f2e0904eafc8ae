// Check rules: a comma-separated list read item by item with strtod, evaluated against the
// figures after printing them the way the report prints them and reading them back.
#include "analysis/check_rules.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace ostrel {
namespace {

// Turns a comma-separated text of name=limit items into rules, then compares image figures with
// those limits and collects a violation for each rule that is broken. parse_check_rules fills the
// rule list that evaluate_checks later walks, and both the parser and the count checks take their
// names from one constant table. The gap limit is a minimum, while the others are maximums, and a
// figure equal to its limit passes. Overlap and gap are compared as printed text read back into a
// number, so the verdict agrees with the digits shown.
struct RuleName {
    const char* name;
    CheckKind kind;
};

constexpr RuleName kRuleNames[] = {
    {"overlap", CheckKind::kOverlap},   {"gap", CheckKind::kGap},
    {"outside", CheckKind::kOutside},   {"mirrored", CheckKind::kMirrored},
    {"degenerate", CheckKind::kDegenerate}, {"islands", CheckKind::kIslands},
    {"skipped", CheckKind::kSkipped},
};

const char* rule_name(CheckKind kind) {
    for (const RuleName& r : kRuleNames) {
        if (r.kind == kind) return r.name;
    }
    return "";
}

// The rule's limit from its text, and how plainly the text gave it.
void read_limit(const std::string& text, CheckRule* rule) {
    char* end = nullptr;
    // The end pointer tells a missing number from a real 0, since strtod returns 0 for both.
    const double value = std::strtod(text.c_str(), &end);  // no number: 0
    rule->number = end != text.c_str() && !std::isnan(value);
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Trailing spaces still count as plain. For "4px" the limit is 4 and number is true, but plain
    // is false.
    rule->plain = rule->number && *end == '\0';
    // NaN becomes 0 because it has no place in an ordering. Clamping turns an infinity, typed or
    // from overflow as in "1e999", into the largest finite double.
    rule->limit = std::isnan(value) ? 0.0 : std::clamp(value, -DBL_MAX, DBL_MAX);
}

// A count broken: found above the limit.
void check_count(CheckKind kind, double limit, std::uint64_t found,
                 std::vector<Violation>* violations) {
    // With a limit of 4, a count of 4 passes and 5 is reported.
    if (static_cast<double>(found) > limit) {
        violations->push_back({rule_name(kind), format_shortest(limit), std::to_string(found)});
    }
}

}  // namespace

std::string format_gap(double gap) {
    // The largest double has 309 digits before the point, so sign, point, decimals and terminator
    // still fit.
    char text[400];  // any finite double at three decimals
    std::snprintf(text, sizeof text, "%.3f", gap);
    return text;
}

std::string format_shortest(double value) {
    // The shortest digits that read back as the value, written plainly or with an exponent,
    // whichever is shorter: 100 as "100", not "1e+02".
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    // A failed conversion gives an empty string, since the range then ends where it starts.
    return std::string(text, written.ec == std::errc() ? written.ptr : text);
}

// Rules are appended in text order and duplicates are kept. On failure, the rules read before the
// unknown item stay in the list.
bool parse_check_rules(const std::string& text, std::vector<CheckRule>* rules,
                       std::string* err) {
    std::size_t start = 0;
    // After the last item start is one past the size, which ends the loop; a trailing comma leaves
    // start equal to the size and gives one empty item, skipped below.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        bool known = false;
        for (const RuleName& r : kRuleNames) {
            // Without an equals sign the name would be the whole item, so "gap" alone is refused
            // as unknown.
            if (equals != std::string::npos && name == r.name) {
                CheckRule rule;
                rule.kind = r.kind;
                rule.item = item;
                read_limit(item.substr(equals + 1), &rule);
                rules->push_back(rule);
                known = true;
            }
        }
        if (!known) {
            *err = item + ": unknown check";
            return false;
        }
    }
    return true;
}

std::vector<Violation> evaluate_checks(const std::vector<CheckRule>& rules,
                                       const ImageFigures& figures) {
    std::vector<Violation> violations;
    const UvReport& report = figures.report;
    for (const CheckRule& rule : rules) {
        switch (rule.kind) {
        case CheckKind::kOverlap: {
            const std::string printed = format_percent(report.overlapped, report.samples);
            if (std::strtod(printed.c_str(), nullptr) > rule.limit) {
                violations.push_back({"overlap", format_shortest(rule.limit), printed});
            }
            break;
        }
        case CheckKind::kGap: {
            // An image without a gap figure cannot break a gap rule, whatever the limit.
            if (!figures.has_gap) break;
            const std::string printed = format_gap(figures.min_gap);
            // A gap of 0.0019996 prints as "0.002" and so passes a limit of 0.002, although the
            // raw value lies below it.
            if (std::strtod(printed.c_str(), nullptr) < rule.limit) {
                violations.push_back({"gap", format_shortest(rule.limit), printed});
            }
            break;
        }
        case CheckKind::kOutside:
            check_count(rule.kind, rule.limit, report.corners_outside, &violations);
            break;
        case CheckKind::kMirrored:
            check_count(rule.kind, rule.limit, report.mirrored, &violations);
            break;
        case CheckKind::kDegenerate:
            check_count(rule.kind, rule.limit, report.degenerate, &violations);
            break;
        case CheckKind::kIslands:
            check_count(rule.kind, rule.limit, figures.islands, &violations);
            break;
        case CheckKind::kSkipped:
            check_count(rule.kind, rule.limit, figures.skipped, &violations);
            break;
        }
    }
    return violations;
}

std::string format_check_failure(const std::string& path, const Violation& violation) {
    return path + ": check failed: " + violation.rule + " (" + violation.found + ")\n";
}

}  // namespace ostrel
