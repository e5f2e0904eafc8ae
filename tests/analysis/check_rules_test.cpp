// Check rules: reading -check text, every rule at its limit and just past it (as printed), and
// the failure line.
#include "analysis/check_rules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Carries rule text through the path a check takes: parse_check_rules turns it into CheckRule
// entries, evaluate_checks holds those against an image's figures, and each Violation comes back
// as three strings. The parsing tests look at the entries themselves, while the rule cases run
// both steps and compare only the strings. The last two tests pin the exact wording of the failure
// line and of the printed numbers. Cases sit in tables, with the failing input usually printed
// beside the mismatch.
TEST(CheckRules, ReadsEveryRule) {
    std::vector<CheckRule> rules;
    std::string err;
    // The text holds nine items between commas but gives eight rules: the empty item is passed
    // over, the second gap is kept as a rule of its own, and its unreadable limit x becomes 0.
    ASSERT_TRUE(parse_check_rules(
        "overlap=2.5,gap=4,outside=0,mirrored=3,degenerate=1,islands=12,skipped=7,,gap=x",
        &rules, &err))
        << err;
    const std::vector<std::pair<CheckKind, double>> expected = {
        {CheckKind::kOverlap, 2.5},  {CheckKind::kGap, 4},      {CheckKind::kOutside, 0},
        {CheckKind::kMirrored, 3},   {CheckKind::kDegenerate, 1}, {CheckKind::kIslands, 12},
        {CheckKind::kSkipped, 7},    {CheckKind::kGap, 0}};
    // Must stop the test on a mismatch, since the loop indexes expected by the size of rules.
    ASSERT_EQ(rules.size(), expected.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].kind, expected[i].first) << i;
        EXPECT_EQ(rules[i].limit, expected[i].second) << i;
    }
}

TEST(CheckRules, RefusesUnknownRules) {
    // Names match exactly, so a capital, a plural or a space after the comma makes one unknown.
    // The equals sign is required too: a bare gap is refused here, while "gap=" is accepted with
    // limit 0.
    const struct {
        const char* text;
        const char* err;
    } cases[] = {
        {"overlaps=3", "overlaps=3: unknown check"},
        {"gap=1,Islands=2", "Islands=2: unknown check"},
        {"gap", "gap: unknown check"},
        {"islands=1, gap=2", " gap=2: unknown check"},
        {"=5", "=5: unknown check"},
    };
    for (const auto& c : cases) {
        std::vector<CheckRule> rules;
        std::string err;
        EXPECT_FALSE(parse_check_rules(c.text, &rules, &err)) << c.text;
        // The message quotes the offending item alone, spaces included, even when a good rule
        // precedes it.
        EXPECT_EQ(err, c.err) << c.text;
    }
}

TEST(CheckRules, LimitsReadLeniently) {
    // number: the text began with one; plain: and held nothing else (said otherwise).
    const struct {
        const char* text;
        // Text with no usable number, nan included, gives 0; values too large for a double are
        // held to DBL_MAX with their sign, so 1e999 and -inf stay finite.
        double limit;
        bool number, plain;
    } cases[] = {{"gap=1.5px", 1.5, true, false},     {"gap=", 0.0, false, false},
                 {"gap=nan", 0.0, false, false},      {"gap=1e999", DBL_MAX, true, true},
                 {"gap=-inf", -DBL_MAX, true, true},  {"gap=0x10", 16.0, true, true},
                 {"gap= 2.5 ", 2.5, true, true},      {"gap=x", 0.0, false, false}};
    for (const auto& c : cases) {
        std::vector<CheckRule> rules;
        std::string err;
        ASSERT_TRUE(parse_check_rules(c.text, &rules, &err)) << c.text;
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].limit, c.limit) << c.text;
        EXPECT_EQ(rules[0].number, c.number) << c.text;
        EXPECT_EQ(rules[0].plain, c.plain) << c.text;
        // The item is kept as typed, so " 2.5 " keeps its spaces although the limit reads as 2.5.
        EXPECT_EQ(rules[0].item, c.text);
    }
}

// Figures that hold each rule's value at its limit, or just past it as printed.
struct RuleCase {
    const char* rules;
    ImageFigures figures;
    // Empty when every rule passes.
    std::vector<std::string> broken;  // "rule limit found" per violation
};

ImageFigures figures_with(void (*set)(ImageFigures*)) {
    ImageFigures f;
    // Set before the case's own function runs, so that a case can replace it. With 10000 samples
    // one sample is 0.01%, the last decimal printed.
    f.report.samples = 10000;
    set(&f);
    return f;
}

TEST(CheckRules, EachRuleAtItsLimitAndPast) {
    const std::vector<RuleCase> cases = {
        // 500 of 10000 samples: 5.00%; 501: 5.01%.
        {"overlap=5", figures_with([](ImageFigures* f) { f->report.overlapped = 500; }), {}},
        {"overlap=5",
         figures_with([](ImageFigures* f) { f->report.overlapped = 501; }),
         {"overlap 5 5.01"}},
        // As printed: 5.004% prints 5.00 and passes.
        {"overlap=5",
         figures_with([](ImageFigures* f) {
             // 5.004% needs the finer step: 5004 of 100000, which 10000 samples cannot express.
             f->report.samples = 100000;
             f->report.overlapped = 5004;
         }),
         {}},
        {"overlap=0", figures_with([](ImageFigures*) {}), {}},
        {"gap=4",
         figures_with([](ImageFigures* f) {
             f->has_gap = true;
             f->min_gap = 4.0;
         }),
         {}},
        // 3.9996 prints 4.000 and passes; 3.9994 prints 3.999 and breaks.
        {"gap=4",
         figures_with([](ImageFigures* f) {
             f->has_gap = true;
             f->min_gap = 3.9996;
         }),
         {}},
        {"gap=4",
         figures_with([](ImageFigures* f) {
             f->has_gap = true;
             // A gap breaks its rule by falling below the limit, where the other rules break by
             // rising above theirs.
             f->min_gap = 3.9994;
         }),
         {"gap 4 3.999"}},
        // Without a pair of islands apart there is nothing to break.
        {"gap=4", figures_with([](ImageFigures*) {}), {}},
        {"outside=3", figures_with([](ImageFigures* f) { f->report.corners_outside = 3; }), {}},
        {"outside=3",
         figures_with([](ImageFigures* f) { f->report.corners_outside = 4; }),
         {"outside 3 4"}},
        {"mirrored=0", figures_with([](ImageFigures* f) { f->report.mirrored = 0; }), {}},
        {"mirrored=0",
         figures_with([](ImageFigures* f) { f->report.mirrored = 1; }),
         {"mirrored 0 1"}},
        {"degenerate=2", figures_with([](ImageFigures* f) { f->report.degenerate = 2; }), {}},
        {"degenerate=2",
         figures_with([](ImageFigures* f) { f->report.degenerate = 3; }),
         {"degenerate 2 3"}},
        {"islands=12", figures_with([](ImageFigures* f) { f->islands = 12; }), {}},
        {"islands=12",
         figures_with([](ImageFigures* f) { f->islands = 13; }),
         {"islands 12 13"}},
        {"skipped=0", figures_with([](ImageFigures* f) { f->skipped = 0; }), {}},
        {"skipped=0.5",
         figures_with([](ImageFigures* f) { f->skipped = 1; }),
         {"skipped 0.5 1"}},
        // Several rules broken, in the rules' order; repeats are kept.
        {"islands=1,overlap=0.5,islands=0",
         figures_with([](ImageFigures* f) {
             f->islands = 2;
             // 51 of 10000 is 0.51%, just over 0.5.
             f->report.overlapped = 51;
         }),
         {"islands 1 2", "overlap 0.5 0.51", "islands 0 2"}},
    };
    for (const RuleCase& c : cases) {
        std::vector<CheckRule> rules;
        std::string err;
        ASSERT_TRUE(parse_check_rules(c.rules, &rules, &err)) << c.rules;
        std::vector<std::string> broken;
        for (const Violation& v : evaluate_checks(rules, c.figures)) {
            // The limit appears in its shortest form (0.5, 5), the found value in its rule's own:
            // two decimals for overlap, three for gap, whole numbers for counts.
            broken.push_back(v.rule + " " + v.limit + " " + v.found);
        }
        // Comparing whole vectors also catches an extra violation or a changed order.
        EXPECT_EQ(broken, c.broken) << c.rules;
    }
}

TEST(CheckRules, FailureLine) {
    // The limit, 5, is not part of the line; the newline is.
    EXPECT_EQ(format_check_failure("wing.dds.csv 1001", {"overlap", "5", "8.16"}),
              "wing.dds.csv 1001: check failed: overlap (8.16)\n");
}

TEST(CheckRules, PrintedForms) {
    // No samples at all must print as zero, not as the result of dividing by zero.
    EXPECT_EQ(format_percent(0, 0), "0.00");
    EXPECT_EQ(format_percent(1, 3), "33.33");
    EXPECT_EQ(format_percent(2, 3), "66.67");
    EXPECT_EQ(format_gap(16.0), "16.000");
    EXPECT_EQ(format_gap(0.0004), "0.000");
    // The limits echoed in a record: the shortest text that reads back, plain unless an
    // exponent is shorter.
    const struct {
        double value;
        // 0.0001 takes six characters and 1e-04 five, so the exponent wins; 250000 takes six
        // against seven for 2.5e+05 and stays plain. 0.1 + 0.2 needs all 17 digits, because 0.3
        // reads back as a different double.
        const char* text;
    } limits[] = {{5.0, "5"},
                  {0.1, "0.1"},
                  {10.0, "10"},
                  {100.0, "100"},
                  {250000.0, "250000"},
                  {1234.5, "1234.5"},
                  {0.0001, "1e-04"},
                  {-2.5e-7, "-2.5e-07"},
                  {1e21, "1e+21"},
                  {0.1 + 0.2, "0.30000000000000004"},
                  {DBL_MAX, "1.7976931348623157e+308"}};
    for (const auto& limit : limits) {
        EXPECT_EQ(format_shortest(limit.value), limit.text);
        // Reads the expected text, not the output; with the line above it, this proves that the
        // output reads back to the same double.
        EXPECT_EQ(std::strtod(limit.text, nullptr), limit.value) << limit.text;
    }
}

}  // namespace
}  // namespace ostrel
