// The UV checks end to end: islands, border edges and gaps of hand-worked layouts read back
// from -json by python3's json module field by field, every -check rule at its limit and past
// it, the exit statuses beside failures, -n writing nothing, and the colours the islands,
// border edges and gap marks are drawn in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

bool have_python() { return std::system("python3 -c \"\" > /dev/null 2>&1") == 0; }

// Each JSON line read strictly (UTF-8, no NaN, no Infinity) and written back as "key=value"
// lines in python's canonical JSON, a record's keys in their order, "--" after each record.
constexpr const char* kFieldsScript = R"(
import json, sys
def refuse(text):
    raise ValueError('not JSON: ' + text)
with open(sys.argv[1], 'rb') as f:
    data = f.read().decode('utf-8', 'strict')
assert data == '' or data.endswith('\n')
for line in data.split('\n')[:-1]:
    value = json.loads(line, parse_constant=refuse)
    for key, field in value.items():
        print(key + '=' + json.dumps(field))
    print('--')
)";

// The records of the JSON lines in `text`, as kFieldsScript writes them back.
std::string json_fields(const ToolTest& test, const std::string& text) {
    EXPECT_TRUE(test.write("fields.py", kFieldsScript));
    EXPECT_TRUE(test.write("records.jsonl", text));
    const std::string command = "python3 \"" + test.file("fields.py") + "\" \"" +
                                test.file("records.jsonl") + "\" > \"" +
                                test.file("fields.txt") + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test.read("fields.txt");
}

// A square [u, u + side] × [v, v + side] as two triangles wound alike, sharing a diagonal.
std::vector<Corner> square(double u, double v, double side) {
    return {{u, v, 0},        {u + side, v, 0},        {u + side, v + side, 0},
            {u, v, 0},        {u + side, v + side, 0}, {u, v + side, 0}};
}

std::vector<Corner> joined(std::vector<std::vector<Corner>> parts) {
    std::vector<Corner> all;
    for (const std::vector<Corner>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A square frame, outer [0.1, 0.9]², hole [0.3, 0.7]², as four trapezoids of two triangles.
std::vector<Corner> frame() {
    const Corner outer[4] = {{0.1, 0.1, 0}, {0.9, 0.1, 0}, {0.9, 0.9, 0}, {0.1, 0.9, 0}};
    const Corner inner[4] = {{0.3, 0.3, 0}, {0.7, 0.3, 0}, {0.7, 0.7, 0}, {0.3, 0.7, 0}};
    std::vector<Corner> corners;
    for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        corners.insert(corners.end(), {outer[k], outer[next], inner[next]});
        corners.insert(corners.end(), {outer[k], inner[next], inner[k]});
    }
    return corners;
}

// Six triangles around (0.5, 0.5), each sharing an edge with the next: a closed fan.
std::vector<Corner> fan() {
    const Corner rim[6] = {{0.7, 0.5, 0}, {0.6, 0.67, 0}, {0.4, 0.67, 0},
                           {0.3, 0.5, 0}, {0.4, 0.33, 0}, {0.6, 0.33, 0}};
    std::vector<Corner> corners;
    for (int k = 0; k < 6; ++k) {
        corners.insert(corners.end(), {{0.5, 0.5, 0}, rim[k], rim[(k + 1) % 6]});
    }
    return corners;
}

struct FiguresCase {
    const char* name;
    std::vector<Corner> corners;  // at size 100
    // The figures between "triangles" and "skipped", as python writes them back; covered and
    // overlapping are those the -stats line of the same layout prints.
    std::string triangles, islands, border_edges, min_gap_px, closest_islands;
};

const FiguresCase kFigures[] = {
    // 0.2 of 100 texels apart (the 0.5 and 0.3 of the file round, so 19.999999999999996).
    {"TwoSquaresApart", joined({square(0.1, 0.1, 0.2), square(0.5, 0.1, 0.2)}), "4", "2", "8",
     "20.0", "[1, 2]"},
    // Corner to corner: √(10² + 10²) = 14.142 texels.
    {"DiagonalSquares", joined({square(0.1, 0.1, 0.1), square(0.3, 0.3, 0.1)}), "4", "2", "8",
     "14.142", "[1, 2]"},
    // Touching at one corner only: two islands, and no gap between them.
    {"TouchingAtOneCorner",
     {{0.1, 0.1, 0}, {0.3, 0.1, 0}, {0.3, 0.3, 0}, {0.3, 0.3, 0}, {0.5, 0.3, 0}, {0.5, 0.5, 0}},
     "2", "2", "6", "null", "null"},
    // In the hole of a frame: 10 texels from it on every side; the frame's borders are its
    // outer and inner rims.
    {"IslandInAHole", joined({frame(), square(0.4, 0.4, 0.2)}), "10", "2", "12", "10.0",
     "[1, 2]"},
    // A quad whose second triangle's far corner moved by 1e-6: they share one corner only, so
    // two islands, overlapping along the diagonal (gap 0, left out).
    {"SplitByOneCorner",
     {{0.1, 0.1, 0}, {0.3, 0.1, 0}, {0.3, 0.3, 0}, {0.1, 0.1, 0}, {0.3, 0.300001, 0},
      {0.1, 0.3, 0}},
     "2", "2", "6", "null", "null"},
    {"ClosedFan", fan(), "6", "1", "6", "null", "null"},
    // A quad and its diagonal: one island, four border edges.
    {"QuadWithItsDiagonal", square(0.2, 0.2, 0.5), "2", "1", "4", "null", "null"},
    // Stacked copies keep their borders: every edge has faces on one side only.
    {"StackedCopies",
     {{0.1, 0.1, 0}, {0.5, 0.1, 0}, {0.1, 0.5, 0}, {0.1, 0.1, 0}, {0.5, 0.1, 0}, {0.1, 0.5, 0}},
     "2", "1", "3", "null", "null"},
};

// "covered <c>%, overlapping <o>%" of a -stats line, as two JSON numbers python writes back.
void stats_shares(const std::string& line, std::string* covered, std::string* overlapping) {
    const auto share = [&line](const char* word) {
        const std::size_t at = line.find(word);
        if (at == std::string::npos) return std::string("?");
        const double value = std::strtod(line.c_str() + at + std::string(word).size(), nullptr);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        // python writes 8.00 as 8.0 and 2.50 as 2.5.
        std::string written = text;
        while (written.back() == '0' && written[written.size() - 2] != '.') written.pop_back();
        return written;
    };
    *covered = share("covered ");
    *overlapping = share("overlapping ");
}

class JsonFigures : public ToolTestWithParam<FiguresCase> {};

TEST_P(JsonFigures, FieldByField) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: nothing to read the JSON with";
    const FiguresCase& c = GetParam();
    ASSERT_TRUE(write("l.dds.csv", layout_text(100, c.corners)));
    const ProcessResult json = run({"-n", "-json", "-gap", "30", "l.dds.csv"});
    ASSERT_EQ(json.exit_status, 0) << describe(json);
    const ProcessResult stats = run({"-n", "-stats", "l.dds.csv"});
    ASSERT_EQ(stats.exit_status, 0) << describe(stats);
    std::string covered, overlapping;
    stats_shares(stats.out, &covered, &overlapping);

    const std::string expected =
        "input=\"l.dds.csv\"\npart=null\ntile=null\noutput=null\nwidth=100\nheight=100\n"
        "triangles=" + c.triangles + "\ndegenerate=0\nmirrored=0\noutside=0\ncovered=" +
        covered + "\noverlapping=" + overlapping + "\nislands=" + c.islands +
        "\nborder_edges=" + c.border_edges + "\nmin_gap_px=" + c.min_gap_px +
        "\nclosest_islands=" + c.closest_islands + "\ntexel_density=null\nskipped=0\n"
        "violations=[]\n--\n";
    EXPECT_EQ(json_fields(*this, json.out), expected) << json.out;
    EXPECT_EQ(names(), (std::set<std::string>{"l.dds.csv", "fields.py", "records.jsonl",
                                              "fields.txt"}));
}

INSTANTIATE_TEST_SUITE_P(HandWorked, JsonFigures, testing::ValuesIn(kFigures),
                         [](const testing::TestParamInfo<FiguresCase>& info) {
                             return std::string(info.param.name);
                         });

// Two squares 20 texels apart (islands 1 and 2), a triangle wound the other way with a corner
// outside 0..1 (island 3), a degenerate one (island 4), and two lines the reader skips. Its
// figures: 6 triangles, 1 degenerate, 1 mirrored, 1 corner outside, 4 islands, least gap 20.000
// between islands 1 and 2, 2 lines skipped.
std::string checked_layout() {
    std::string text = layout_text(
        100, joined({square(0.1, 0.1, 0.2), square(0.5, 0.1, 0.2),
                     {{0.1, 0.7, 0}, {0.3, 0.9, 0}, {1.2, 0.7, 0}},
                     {{0.5, 0.5, 0}, {0.6, 0.5, 0}, {0.7, 0.5, 0}}}));
    return text + "not a corner\nnor this\n";
}

struct RuleCase {
    const char* name;
    std::string rules;
    int status;
    std::string err;  // the check lines said, after the reader's note
};

const RuleCase kRules[] = {
    {"GapAtLimit", "gap=20", 0, ""},
    {"GapPastLimit", "gap=20.001", 3, "c.dds.csv: check failed: gap (20.000)\n"},
    {"OutsideAtLimit", "outside=1", 0, ""},
    {"OutsidePastLimit", "outside=0", 3, "c.dds.csv: check failed: outside (1)\n"},
    {"MirroredAtLimit", "mirrored=1", 0, ""},
    {"MirroredPastLimit", "mirrored=0.5", 3, "c.dds.csv: check failed: mirrored (1)\n"},
    {"DegenerateAtLimit", "degenerate=1", 0, ""},
    {"DegeneratePastLimit", "degenerate=0", 3, "c.dds.csv: check failed: degenerate (1)\n"},
    {"IslandsAtLimit", "islands=4", 0, ""},
    {"IslandsPastLimit", "islands=3", 3, "c.dds.csv: check failed: islands (4)\n"},
    {"SkippedAtLimit", "skipped=2", 0, ""},
    {"SkippedPastLimit", "skipped=1", 3, "c.dds.csv: check failed: skipped (2)\n"},
    {"OverlapAtLimit", "overlap=0", 0, ""},
    {"OverlapPastLimit", "overlap=-0.01", 3, "c.dds.csv: check failed: overlap (0.00)\n"},
    {"SeveralInTheirOrder", "islands=3,,gap=25,outside=5,degenerate=0", 3,
     "c.dds.csv: check failed: islands (4)\nc.dds.csv: check failed: gap (20.000)\n"
     "c.dds.csv: check failed: degenerate (1)\n"},
};

class CheckRules : public ToolTestWithParam<RuleCase> {};

// Each rule at its limit passes and just past it fails, said on standard error, status 3; the
// image is still written.
TEST_P(CheckRules, AtAndPastTheLimit) {
    const RuleCase& c = GetParam();
    ASSERT_TRUE(write("c.dds.csv", checked_layout()));
    const ProcessResult result = run({"-check", c.rules, "c.dds.csv"});
    EXPECT_EQ(result.exit_status, c.status) << describe(result);
    EXPECT_EQ(result.out, console_text(report_text("c.dds.csv", "c.dds.png", 100, 6)));
    EXPECT_EQ(result.err,
              console_text("c.dds.csv: 2 lines after line 2 are not corner lines and were "
                           "skipped (first: line 21)\n" + c.err));
    EXPECT_TRUE(path_exists(file("c.dds.png")));
}

INSTANTIATE_TEST_SUITE_P(EveryRule, CheckRules, testing::ValuesIn(kRules),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                             return std::string(info.param.name);
                         });

using UvChecks = ToolTest;

// A broken rule goes into the record's violations, its limit and what was found as numbers.
TEST_F(UvChecks, ViolationsInTheRecord) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: nothing to read the JSON with";
    ASSERT_TRUE(write("c.dds.csv", checked_layout()));
    const ProcessResult result =
        run({"-n", "-json", "-check", "gap=20.5,islands=9,skipped=1", "c.dds.csv"});
    EXPECT_EQ(result.exit_status, 3) << describe(result);
    const std::string fields = json_fields(*this, result.out);
    EXPECT_NE(fields.find("\nislands=4\nborder_edges=14\nmin_gap_px=20.0\n"
                          "closest_islands=[1, 2]\ntexel_density=null\nskipped=2\n"
                          "violations=[{\"rule\": \"gap\", \"limit\": 20.5, \"found\": 20.0}, "
                          "{\"rule\": \"skipped\", \"limit\": 1, \"found\": 2}]\n--\n"),
              std::string::npos)
        << fields;
    EXPECT_NE(fields.find("\ntriangles=6\ndegenerate=1\nmirrored=1\noutside=1\n"),
              std::string::npos)
        << fields;
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    int status;
};

const StatusCase kStatuses[] = {
    {"AllPass", {"-check", "islands=4", "c.dds.csv", "ok.dds.csv"}, 0},
    {"OneBreaks", {"-check", "islands=2", "c.dds.csv", "ok.dds.csv"}, 3},
    {"BreaksAndOneFails", {"-check", "islands=2", "c.dds.csv", "missing.dds.csv"}, 2},
    {"FailsAndNothingBreaks", {"-check", "islands=9", "missing.dds.csv", "c.dds.csv"}, 2},
    {"BreaksAndNotALayout", {"-check", "islands=2", "c.dds.csv", "notes.txt"}, 2},
    {"DryRunBreaks", {"-n", "-check", "islands=2", "c.dds.csv"}, 3},
    {"DryRunJsonBreaksAtTwoJobs", {"-n", "-json", "-j", "2", "-check", "islands=1", "ok.dds.csv",
                                    "c.dds.csv"}, 3},
    {"UnknownRule", {"-check", "islands=2,holes=1", "c.dds.csv"}, 2},
    {"FillAndIslands", {"-fill", "ff0000", "-islands", "c.dds.csv"}, 2},
    {"JsonOnStandardOutput", {"-json", "-o", "-", "c.dds.csv"}, 2},
};

class ExitStatus : public ToolTestWithParam<StatusCase> {};

// 2 when anything failed, else 3 when a check broke, else 0.
TEST_P(ExitStatus, AsTheChecksAndFailuresGiveIt) {
    const StatusCase& c = GetParam();
    ASSERT_TRUE(write("c.dds.csv", checked_layout()));
    ASSERT_TRUE(write("ok.dds.csv", layout_text(100, square(0.2, 0.2, 0.5))));
    const ProcessResult result = run(c.args);
    EXPECT_EQ(result.exit_status, c.status) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExitStatus, testing::ValuesIn(kStatuses),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                             return std::string(info.param.name);
                         });

// Option mistakes stop the run before anything is read or written, each said alone.
TEST_F(UvChecks, RefusalsConvertNothing) {
    ASSERT_TRUE(write("c.dds.csv", checked_layout()));
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"-check", "islands=2,holes=1,gap", "c.dds.csv"}, "holes=1: unknown check\n"},
        {{"-check", "gap", "c.dds.csv"}, "gap: unknown check\n"},
        {{"-islands", "-fill", "00ff00", "c.dds.csv"},
         "-islands: contradicts -fill (faces take one colour or the other)\n"},
        {{"-json", "-o", "-", "c.dds.csv"},
         "-json: contradicts -o - (the images own standard output)\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = run(c.args);
        EXPECT_EQ(result.exit_status, 2) << describe(result);
        EXPECT_EQ(result.err, console_text(c.err));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(names(), std::set<std::string>{"c.dds.csv"});
    }
}

// -n writes nothing, whatever -o says, and reports each image without an arrow; the figures are
// those of the image it would write (the triangle at size 32: the 31 · 32 / 2 = 496 samples
// with x + y < 31, the hypotenuse being owned by the faces beyond it, of 1024: 48.44%).
TEST_F(UvChecks, DryRunWritesNothing) {
    ASSERT_TRUE(write("a.dds.csv", layout_text(64, square(0.2, 0.2, 0.5))));
    ASSERT_TRUE(write("b.dds.csv", layout_text(32, kTriangle)));
    const std::set<std::string> before = names();
    const ProcessResult drawn = run({"-stats", "a.dds.csv"});
    ASSERT_EQ(drawn.exit_status, 0) << describe(drawn);
    // The image's figures are known: it goes again.
    ASSERT_EQ(std::remove(file("a.dds.png").c_str()), 0);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-n", "-stats", "a.dds.csv", "b.dds.csv"},
          std::vector<std::string>{"-n", "-stats", "-o", "one.png", "a.dds.csv", "b.dds.csv"},
          std::vector<std::string>{"-n", "-stats", "-islands", "-border", "ff0000", "-gap", "9",
                                   "-svg", "a.dds.csv", "b.dds.csv"}}) {
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exit_status, 0) << describe(result);
        const std::string a_stats = drawn.out.substr(drawn.out.find('\n') + 1);
        EXPECT_EQ(result.out, console_text("a.dds.csv (64x64, 2 tris)\n") + a_stats +
                                  console_text("b.dds.csv (32x32, 1 tris)\n"
                                               "b.dds.csv: 1 tris, 0 degenerate, 0 mirrored, 0 "
                                               "corners outside 0..1, covered 48.44%, "
                                               "overlapping 0.00%\n"));
        EXPECT_EQ(names(), before);
    }
    // The whole folder, too.
    const ProcessResult folder = run({"-n"});
    EXPECT_EQ(folder.exit_status, 0) << describe(folder);
    EXPECT_EQ(folder.out,
              console_text("a.dds.csv (64x64, 2 tris)\nb.dds.csv (32x32, 1 tris)\n"));
    EXPECT_EQ(names(), before);
}

// Failures and files with nothing to draw give records of their own.
TEST_F(UvChecks, RecordsOfFailuresAndEmptyFiles) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: nothing to read the JSON with";
    ASSERT_TRUE(write("empty.dds.csv", layout_text(16, {})));
    ASSERT_TRUE(write("sized.dds.csv", "u,v,lod\nabc\n"));
    const ProcessResult result = run({"-json", "missing.dds.csv", "empty.dds.csv"});
    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(json_fields(*this, result.out),
              "input=\"missing.dds.csv\"\npart=null\ntile=null\n"
              "error=\"No such file or directory\"\n--\n"
              "input=\"empty.dds.csv\"\npart=null\ntile=null\noutput=null\nwidth=16\n"
              "height=16\ntriangles=0\ndegenerate=0\nmirrored=0\noutside=0\ncovered=0.0\n"
              "overlapping=0.0\nislands=0\nborder_edges=0\nmin_gap_px=null\n"
              "closest_islands=null\ntexel_density=null\nskipped=0\nviolations=[]\n--\n");
}

// A tile that cannot be written gives its error record, with its number; the others go on.
TEST_F(UvChecks, RecordOfAFailedTile) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: nothing to read the JSON with";
    ASSERT_TRUE(write("t.dds.csv", layout_text(10, joined({square(0.1, 0.1, 0.2),
                                                            square(1.1, 0.1, 0.2)}))));
    ASSERT_TRUE(write("t.1001.dds.png/inside", ""));  // a folder where tile 1001 would go
    const ProcessResult result = run({"-udim", "-json", "t.dds.csv"});
    EXPECT_EQ(result.exit_status, 2) << describe(result);
    const std::string fields = json_fields(*this, result.out);
    EXPECT_EQ(fields.substr(0, fields.find("--\n") + 3),
              "input=\"t.dds.csv\"\npart=null\ntile=1001\nerror=\"t.1001.dds.png: " +
                  std::string(kFolderOpenMessage) + "\"\n--\n")
        << fields;
    EXPECT_NE(fields.find("tile=1002\noutput=\"t.1002.dds.png\"\n"), std::string::npos) << fields;
    EXPECT_EQ(result.err,
              console_text("t.1001.dds.png: " + std::string(kFolderOpenMessage) + "\n"));
}

// The records come in the order of the inputs, the same at any -j.
TEST_F(UvChecks, SameRecordsAtAnyJobs) {
    std::vector<std::string> args = {"-n", "-json", "-gap", "3", "-check", "islands=3"};
    for (int i = 0; i < 12; ++i) {
        const std::string name = "l" + std::to_string(i) + ".dds.csv";
        std::vector<std::vector<Corner>> squares;
        for (int k = 0; k <= i % 5; ++k) {
            squares.push_back(square(0.05 + 0.18 * k, 0.1, 0.1 + 0.01 * i));
        }
        ASSERT_TRUE(write(name, layout_text(64 + i, joined(squares))));
        args.push_back(name);
    }
    args.insert(args.begin(), {"-j", "1"});
    const ProcessResult one = run(args);
    EXPECT_EQ(one.exit_status, 3) << describe(one);
    args[1] = "4";
    const ProcessResult four = run(args);
    EXPECT_EQ(four.exit_status, 3) << describe(four);
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(four.err, one.err);
    // One record a layout, in order.
    std::size_t at = 0;
    for (int i = 0; i < 12; ++i) {
        at = one.out.find("{\"input\": \"l" + std::to_string(i) + ".dds.csv\"", at);
        ASSERT_NE(at, std::string::npos) << i << "\n" << one.out;
    }
}

// With -udim each tile is a record of its own, with its number and its own triangles; islands
// keep the file's numbering, and each tile counts those that hold one of its triangles.
TEST_F(UvChecks, TilesKeepTheFilesIslands) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: nothing to read the JSON with";
    ASSERT_TRUE(write("t.dds.csv", layout_text(10, joined({square(0.1, 0.1, 0.2),
                                                            square(1.1, 0.1, 0.2),
                                                            square(1.5, 0.1, 0.2)}))));
    const ProcessResult result = run({"-udim", "-json", "t.dds.csv"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const std::string fields = json_fields(*this, result.out);
    EXPECT_NE(fields.find("tile=1001\noutput=\"t.1001.dds.png\"\nwidth=10\nheight=10\n"
                          "triangles=2\n"),
              std::string::npos) << fields;
    EXPECT_NE(fields.find("islands=1\nborder_edges=4\nmin_gap_px=null\nclosest_islands=null\n"),
              std::string::npos) << fields;
    // Tile 1002: islands 2 and 3, 2 texels apart (0.2 of 10).
    EXPECT_NE(fields.find("tile=1002\noutput=\"t.1002.dds.png\"\n"), std::string::npos)
        << fields;
    EXPECT_NE(fields.find("islands=2\nborder_edges=8\nmin_gap_px=2.0\nclosest_islands=[2, 3]\n"),
              std::string::npos) << fields;
}

// Without an image the coverage is counted apart from the drawing (beside the islands and
// gaps): each tile's record is the one the written images give, but for its output. The images
// find the islands and gaps before they are drawn (-gap marks them), or while they are (-json
// and -check alone; the gaps with -islands).
TEST_F(UvChecks, DryRunRecordsAreThoseOfTheImages) {
    ASSERT_TRUE(write("t.dds.csv",
                      layout_text(40, joined({square(0.1, 0.1, 0.3), square(0.2, 0.2, 0.3),
                                              square(0.7, 0.1, 0.2), square(1.1, 0.3, 0.5),
                                              square(1.3, 0.4, 0.1), square(2.6, 0.6, 0.2)}))));
    const std::vector<std::vector<std::string>> option_sets = {
        {"-udim", "-json", "-gap", "5", "-ss", "3"},
        {"-udim", "-json", "-check", "gap=0.5,islands=9", "-ss", "3"},
        {"-udim", "-islands", "-json", "-ss", "3"}};
    for (const std::vector<std::string>& options : option_sets) {
        const std::string shown = ::testing::PrintToString(options);
        std::vector<std::string> args = options;
        args.push_back("t.dds.csv");
        const ProcessResult drawn = run(args);
        ASSERT_EQ(drawn.exit_status, 0) << shown << describe(drawn);
        args.insert(args.begin(), "-n");
        const ProcessResult counted = run(args);
        ASSERT_EQ(counted.exit_status, 0) << shown << describe(counted);
        std::string expected = drawn.out;
        for (const char* name :
             {"\"t.1001.dds.png\"", "\"t.1002.dds.png\"", "\"t.1003.dds.png\""}) {
            const std::size_t at = expected.find(name);
            ASSERT_NE(at, std::string::npos) << shown << name << "\n" << expected;
            expected.replace(at, std::string(name).size(), "null");
        }
        EXPECT_EQ(counted.out, expected) << shown;
        // Tile 1001: the first two squares share a 0.2 square, 4 % of it; tile 1002: the small
        // square lies inside the large one, 1 %.
        EXPECT_NE(counted.out.find("\"covered\": 18.00, \"overlapping\": 4.00"), std::string::npos)
            << shown << counted.out;
        EXPECT_NE(counted.out.find("\"covered\": 25.00, \"overlapping\": 1.00"), std::string::npos)
            << shown << counted.out;
    }
}

// Thousands of islands heaped on one another: each of the 4.2 million pairs touches, more than
// the gap search keeps. That file fails with its reason (on standard error and in its record)
// and gives no image, an earlier one staying as it was; the next file is converted as ever.
// Whether the gaps are found before the image is drawn (-gap marks it) or while it is (-json
// alone, and with -islands, which needs only the islands first).
TEST_F(UvChecks, TooManyTouchingIslandsFailThatFileAlone) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: nothing to read the JSON with";
    std::vector<Corner> heaped;
    for (int i = 0; i < 2900; ++i) {
        const double shift = i / 16384.0;
        heaped.insert(heaped.end(),
                      {{0.1 + shift, 0.1, 0}, {0.5 + shift, 0.1, 0}, {0.1 + shift, 0.5, 0}});
    }
    ASSERT_TRUE(write("heap.dds.csv", layout_text(64, heaped)));
    ASSERT_TRUE(write("ok.dds.csv", layout_text(64, square(0.1, 0.1, 0.2))));
    const std::string reason =
        "too many pairs of islands touch or lie close together (more than 4194304) for the gap "
        "search";
    const std::vector<std::vector<std::string>> option_sets = {
        {"-json", "-gap", "4"}, {"-json"}, {"-islands", "-json"}};
    for (const std::vector<std::string>& options : option_sets) {
        const std::string shown = ::testing::PrintToString(options);
        ASSERT_TRUE(write("heap.dds.png", "an earlier image")) << shown;
        std::vector<std::string> args = options;
        args.insert(args.end(), {"heap.dds.csv", "ok.dds.csv"});
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exit_status, 2) << shown << describe(result);
        EXPECT_EQ(result.err, console_text("heap.dds.csv: " + reason + "\n")) << shown;
        const std::string fields = json_fields(*this, result.out);
        EXPECT_EQ(fields.substr(0, fields.find("--\n") + 3),
                  "input=\"heap.dds.csv\"\npart=null\ntile=null\nerror=\"" + reason + "\"\n--\n")
            << shown << fields;
        EXPECT_NE(
            fields.find("input=\"ok.dds.csv\"\npart=null\ntile=null\noutput=\"ok.dds.png\"\n"),
            std::string::npos)
            << shown << fields;
        EXPECT_EQ(read("heap.dds.png"), "an earlier image") << shown;
        EXPECT_EQ(names(), (std::set<std::string>{"heap.dds.csv", "heap.dds.png", "ok.dds.csv",
                                                  "ok.dds.png", "fields.py", "records.jsonl",
                                                  "fields.txt"}))
            << shown;
    }
    // Standard output cannot take an image back: nothing is written to it.
    const ProcessResult piped = run({"-check", "gap=1", "-o", "-", "heap.dds.csv"});
    EXPECT_EQ(piped.exit_status, 2) << describe(piped);
    EXPECT_EQ(piped.err, console_text("heap.dds.csv: " + reason + "\n"));
    EXPECT_EQ(piped.out, "");
    // An image that fails on its own as well (its texture is missing) says both.
    const ProcessResult both = run({"-check", "gap=1", "-under", "none.dds", "heap.dds.csv"});
    EXPECT_EQ(both.exit_status, 2) << describe(both);
    EXPECT_NE(both.err.find(console_text("heap.dds.csv: " + reason + "\n")), std::string::npos)
        << both.err;
    EXPECT_NE(both.err.find("none.dds: "), std::string::npos) << both.err;
}

// The colour table of the islands, in the order of their first triangles, round again after
// twelve: thirteen triangles far apart, filled opaque, no lines.
TEST_F(UvChecks, IslandColoursByOrder) {
    const std::uint32_t table[12] = {0xe6194b, 0x3cb44b, 0xffe119, 0x4363d8, 0xf58231, 0x911eb4,
                                     0x42d4f4, 0xf032e6, 0xbfef45, 0xfabed4, 0x469990, 0xdcbeff};
    std::vector<Corner> corners;
    for (int k = 0; k < 13; ++k) {
        // Island k + 1 at column k of a 13-pixel-wide strip, 10 rows tall, at size 130.
        const double u = (10.0 * k + 1.0) / 129.0;
        corners.insert(corners.end(), {{u, 1.0 / 129.0, 0}, {u + 8.0 / 129.0, 1.0 / 129.0, 0},
                                       {u, 9.0 / 129.0, 0}});
    }
    ASSERT_TRUE(write("i.dds.csv", layout_text(130, corners)));
    const ProcessResult result = run({"-islands", "-fa", "1", "-w", "-1", "i.dds.csv"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    DecodedPng image;
    ASSERT_TRUE(png("i.dds.png", &image));
    for (int k = 0; k < 13; ++k) {
        const std::uint32_t rgb = table[k % 12];
        EXPECT_EQ(image.at(static_cast<std::uint32_t>(10 * k + 3), 3),
                  (Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                        static_cast<std::uint8_t>(rgb), 255}))
            << "island " << k + 1;
    }
}

// Where faces of different islands stack, the last face in file order gives the colour and the
// count the opacity; border edges take their colour, inner ones keep the line's; a gap mark is
// drawn over everything, opaque.
TEST_F(UvChecks, StackedFacesBordersAndMarks) {
    // Island 1: a quad over columns 2 … 10 of a 33-pixel image; island 2: a triangle stacked on
    // its lower half; island 3: a square 12 pixels to the right.
    const double p = 1.0 / 32.0;
    ASSERT_TRUE(write("s.dds.csv",
                      layout_text(33, joined({square(2 * p, 2 * p, 8 * p),
                                              {{2 * p, 6 * p, 0}, {10 * p, 6 * p, 0},
                                               {2 * p, 14 * p, 0}},
                                              square(22 * p, 2 * p, 8 * p)}))));
    const ProcessResult result =
        run({"-islands", "-fa", "0.5", "-w", "0", "-c", "00ff00", "-border", "0000ff", "-gap",
             "13", "-gapc", "ffffff", "s.dds.csv"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    DecodedPng image;
    ASSERT_TRUE(png("s.dds.png", &image));
    // Island 1 alone: e6194b at α_1 = 128.
    EXPECT_EQ(image.at(5, 3), (Rgba{0xe6, 0x19, 0x4b, 128}));
    // Islands 1 and 2 stacked: island 2's 3cb44b, at α_2 = 128 + (127·128 + 127) / 255 = 192.
    EXPECT_EQ(image.at(4, 7), (Rgba{0x3c, 0xb4, 0x4b, 192}));
    // Island 1's outer edge is a border edge (blue); its diagonal is inner (the line's green).
    // Over α_1 fill: D = 65025, so the line's colour, opaque.
    EXPECT_EQ(image.at(5, 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image.at(4, 4), (Rgba{0, 255, 0, 255}));
    // The far square is island 3 (islands are numbered by their first triangle): ffe119.
    EXPECT_EQ(image.at(27, 4), (Rgba{0xff, 0xe1, 0x19, 128}));
    // The gap between islands 1 and 3, and between 2 and 3, is 12 texels of 33 (12 × 33 / 32 =
    // 12.375 < 13): the marks run along rows 2 and 6 from column 10 to 22, white over the
    // border edges too.
    for (const std::uint32_t y : {2u, 6u}) {
        for (const std::uint32_t x : {10u, 16u, 22u}) {
            EXPECT_EQ(image.at(x, y), (Rgba{255, 255, 255, 255})) << x << ", " << y;
        }
    }
    EXPECT_EQ(image.at(16, 4), Rgba{});
}

// The SVG document: faces in their islands' colours, border edges in a group of their own with
// their colour, the marks last.
TEST_F(UvChecks, SvgGroups) {
    ASSERT_TRUE(write("v.dds.csv", layout_text(100, joined({square(0.1, 0.1, 0.2),
                                                              square(0.5, 0.1, 0.2)}))));
    const ProcessResult result = run({"-svg", "-islands", "-border", "ff0000", "-gap", "30",
                                      "-c", "00ff00", "v.dds.csv"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const std::string svg = read("v.dds.svg");
    const std::size_t faces = svg.find("<g stroke=\"none\"");
    const std::size_t lines = svg.find("<g fill=\"none\" stroke=\"#00ff00\"");
    const std::size_t borders = svg.find("<g fill=\"none\" stroke=\"#ff0000\"");
    const std::size_t marks = svg.find("<g fill=\"none\" stroke=\"#ff00ff\"");
    ASSERT_NE(faces, std::string::npos) << svg;
    ASSERT_NE(lines, std::string::npos) << svg;
    ASSERT_NE(borders, std::string::npos) << svg;
    ASSERT_NE(marks, std::string::npos) << svg;
    EXPECT_LT(faces, lines);
    EXPECT_LT(lines, borders);
    EXPECT_LT(borders, marks);
    // Two faces of each colour; the two diagonals among the lines, the eight sides as border
    // edges; the mark from island 1's right side to island 2's left, 0.2 × 99 units long (the
    // document maps corners as the PNG does, onto W − 1 units, pixel centres at +0.5).
    const auto count = [&svg](const std::string& what, std::size_t from, std::size_t to) {
        int n = 0;
        for (std::size_t at = svg.find(what, from); at < to; at = svg.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("fill=\"#e6194b\"", faces, lines), 2);
    EXPECT_EQ(count("fill=\"#3cb44b\"", faces, lines), 2);
    EXPECT_LT(svg.find("M10.4 10.4L30.2 30.2M50 10.4L69.8 30.2", lines), borders) << svg;
    EXPECT_EQ(count("M", borders, marks), 8) << svg;
    for (const char* side : {"M10.4 10.4L30.2 10.4", "M30.2 10.4L30.2 30.2", "M10.4 30.2L30.2 30.2",
                             "M10.4 10.4L10.4 30.2", "M50 10.4L69.8 10.4", "M69.8 10.4L69.8 30.2",
                             "M50 30.2L69.8 30.2", "M50 10.4L50 30.2"}) {
        const std::size_t at = svg.find(side, borders);
        EXPECT_TRUE(at < marks) << side << "\n" << svg;
    }
    EXPECT_EQ(svg.substr(marks), "<g fill=\"none\" stroke=\"#ff00ff\" stroke-width=\"3\" "
                                 "stroke-linecap=\"square\">\n<path d=\"M30.2 10.4L50 10.4\"/>\n"
                                 "</g>\n</svg>\n");
}

}  // namespace
}  // namespace ostrel::test
