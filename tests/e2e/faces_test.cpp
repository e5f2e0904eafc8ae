// Fill, opacity, overlaps and the UV report end to end: pixels as the rules give them, and the
// report line where it belongs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// A triangle twice, once wound each way, beside one on its own that shares no sample with it.
const std::vector<Corner> kOverlapping = {
    {0.0, 0.0, 0}, {0.5, 0.0, 0}, {0.0, 0.5, 0},   // at size 9: corners (0, 0), (4, 0), (0, 4)
    {0.0, 0.5, 0}, {0.5, 0.0, 0}, {0.0, 0.0, 0},   // the same, reversed
    {1.0, 1.0, 0}, {0.5, 1.0, 0}, {1.0, 0.5, 0},   // corners (8, 8), (4, 8), (8, 4)
};

using Faces = ToolTest;

TEST_F(Faces, PixelsAsTheRulesGiveThem) {
    ASSERT_TRUE(write("f.dds.csv", layout_text(9, kOverlapping)));

    const ProcessResult result = run({"-w", "0", "-a", "0.5", "-fill", "0000ff", "-fa", "0.5",
                                      "-overlap", "#00ff00", "f.dds.csv"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    DecodedPng image;
    ASSERT_TRUE(png("f.dds.png", &image));
    // Inside the doubled face, off its edges: the overlap colour, opaque.
    EXPECT_EQ(image.at(1, 1), (Rgba{0, 255, 0, 255}));
    // Inside the single face, off its edges: the fill at α_1 = 128.
    EXPECT_EQ(image.at(7, 6), (Rgba{0, 0, 255, 128}));
    // The line (cyan, la = 128) over that fill: D = 128·255 + 128·127 = 48896, alpha 192,
    // green (255·128·255 + 24448) / D = 170, blue (255·128·255 + 255·128·127 + 24448) / D = 255.
    EXPECT_EQ(image.at(6, 6), (Rgba{0, 170, 255, 192}));
    // The line over the overlap: D = 65025, alpha 255, green 255, blue 128.
    EXPECT_EQ(image.at(2, 0), (Rgba{0, 255, 128, 255}));
    // The line over nothing (the single face leaves its right edge to a neighbour): its colour
    // at its opacity.
    EXPECT_EQ(image.at(8, 6), (Rgba{0, 255, 255, 128}));
    EXPECT_EQ(image.at(5, 3), Rgba{});
}

struct ReportCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
};

class UvReportTest : public ToolTestWithParam<ReportCase> {};

// One line per image written, after its report line; on standard error when the images go to
// standard output.
TEST_P(UvReportTest, LineInItsPlace) {
    const ReportCase& c = GetParam();
    ASSERT_TRUE(write("f.dds.csv", layout_text(9, kOverlapping)));

    const ProcessResult result = run(c.args);

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    if (c.out != "<png>") {
        EXPECT_EQ(result.out, console_text(c.out));
    }
    EXPECT_EQ(result.err, console_text(c.err));
}

// At size 9 the canvas holds 81 samples: the doubled face covers the 10 samples x + y < 4 twice,
// the single one the 6 samples x + y ≥ 12 with x, y < 8 (its right and bottom edges own none).
// 16 of 81 covered (19.75%), 10 overlapped (12.35%). Of the three windings one is the other way.
const std::string kReport =
    "f.dds.csv: 3 tris, 0 degenerate, 1 mirrored, 0 corners outside 0..1, covered 19.75%, "
    "overlapping 12.35%\n";

INSTANTIATE_TEST_SUITE_P(
    Faces, UvReportTest,
    testing::Values(
        ReportCase{"AfterTheReportLine", {"-stats", "f.dds.csv"},
                   report_text("f.dds.csv", "f.dds.png", 9, 3) + kReport, ""},
        ReportCase{"WithoutFill", {"f.dds.csv", "-stats"},
                   report_text("f.dds.csv", "f.dds.png", 9, 3) + kReport, ""},
        ReportCase{"NamedOutput", {"-stats", "-o", "out.png", "f.dds.csv"}, kReport, ""},
        ReportCase{"StandardOutput", {"-stats", "-o", "-", "f.dds.csv"}, "<png>", kReport},
        ReportCase{"FolderMode", {"-stats", "-fill", "fff"},
                   report_text("f.dds.csv", "f.dds.png", 9, 3) + kReport,
                   "-fill fff: read as 000FFF (six digits: ffffff)\n"}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// A layout whose image is not written gets no report line.
TEST_F(Faces, NoReportWithoutAnImage) {
    ASSERT_TRUE(write("f.dds.csv", "h\n0\n0,0\n1,0\n0,1\n"));
    const ProcessResult result = run({"-stats", "f.dds.csv"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              console_text("f.dds.csv: line 2 should hold the texture size, found \"0\"\n"));
}

}  // namespace
}  // namespace ostrel::test
