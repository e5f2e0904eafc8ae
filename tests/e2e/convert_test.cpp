// One layout file end to end: report line, output naming, PNG format and predictable pixels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// Corners (0,0), (1,0), (0,1): a top edge, a left edge and the anti-diagonal.
const std::vector<Corner> kCornerTriangle = {{0.0, 0.0, 0}, {1.0, 0.0, 0}, {0.0, 1.0, 0}};
// A flat triangle along v = 0.5 across the whole width: one horizontal line.
const std::vector<Corner> kHorizontal = {{0.0, 0.5, 0}, {1.0, 0.5, 0}, {0.5, 0.5, 0}};
// Every corner on the same point.
const std::vector<Corner> kPoint = {{0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}};

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kCyan{0, 255, 255, 255};

struct DrawCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<Corner> corners;
    // One string per row, one character per pixel: '.' is (0,0,0,0), others from the palette.
    std::vector<std::string> rows;
    std::vector<std::pair<char, Rgba>> palette;
    // What is said on standard error: a value read otherwise than it looks is said once.
    std::string warning;
};

class DrawTest : public ToolTestWithParam<DrawCase> {};

// Texture size 8 is small enough to write every expected pixel out by hand.
TEST_P(DrawTest, PixelsMatchByHand) {
    const DrawCase& c = GetParam();
    ASSERT_TRUE(write("shape.dds.csv", layout_text(8, c.corners)));
    std::vector<std::string> args = c.options;
    args.push_back("shape.dds.csv");

    const ProcessResult result = run(args);

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line("shape.dds.csv", "shape.dds.png", 8, 1));
    EXPECT_EQ(result.err, console_text(c.warning));
    DecodedPng image;
    ASSERT_TRUE(png("shape.dds.png", &image));
    ASSERT_TRUE(is_plain_rgba_png(image, 8));
    ASSERT_EQ(c.rows.size(), 8u);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const char key = c.rows[y].at(x);
            Rgba expected = kTransparent;
            for (const auto& [symbol, colour] : c.palette) {
                if (symbol == key) expected = colour;
            }
            const Rgba got = image.at(x, y);
            EXPECT_EQ(got, expected) << "pixel (" << x << ", " << y << ") is (" << int{got.r}
                                     << ", " << int{got.g} << ", " << int{got.b} << ", "
                                     << int{got.a} << ")";
        }
    }
}

const std::vector<std::string> kRowsThreeToFive = {
    "........", "........", "........", "########",
    "########", "########", "........", "........"};

INSTANTIATE_TEST_SUITE_P(
    Convert, DrawTest,
    testing::Values(
        // Width 0: a one-pixel brush; the diagonal from (7,0) to (0,7) steps in x and y at once.
        DrawCase{"HairlineTriangle", {"-w", "0"}, kCornerTriangle,
                 {"########", "#.....#.", "#....#..", "#...#...",
                  "#..#....", "#.#.....", "##......", "#......."},
                 {{'#', kCyan}}, ""},
        // Default width 1.0: brush radius 1, so v = 0.5 (row 3.5, rounded up to 4) paints
        // rows 3 to 5.
        DrawCase{"DefaultWidthLine", {}, kHorizontal, kRowsThreeToFive, {{'#', kCyan}}, ""},
        DrawCase{"RedLine", {"-c", "FF0000"}, kHorizontal, kRowsThreeToFive,
                 {{'#', {255, 0, 0, 255}}}, ""},
        DrawCase{"HexPrefixAndLowerCase", {"-c", "0x12ab34"}, kHorizontal, kRowsThreeToFive,
                 {{'#', {0x12, 0xab, 0x34, 255}}}, ""},
        DrawCase{"ColourThatIsNoNumberIsWhite", {"-c", "zz"}, kHorizontal, kRowsThreeToFive,
                 {{'#', {255, 255, 255, 255}}}, "-c zz: not a hex colour, used FFFFFF\n"},
        // Width 2.0 gives the same brush as 1.0 at factor 1; width 3.0 gives radius 2.
        DrawCase{"WidthTwoSameAsOne", {"-w", "2"}, kHorizontal, kRowsThreeToFive,
                 {{'#', kCyan}}, ""},
        DrawCase{"WidthThree", {"-w", "3"}, kHorizontal,
                 {"........", "........", "########", "########",
                  "########", "########", "########", "........"},
                 {{'#', kCyan}}, ""},
        DrawCase{"NegativeWidthDrawsNothing", {"-w", "-3"}, kHorizontal,
                 {"........", "........", "........", "........",
                  "........", "........", "........", "........"},
                 {}, "-w -3: negative width, nothing is drawn\n"},
        DrawCase{"PointIsOneBrushSquare", {}, kPoint,
                 {"........", "........", "........", "...###..",
                  "...###..", "...###..", "........", "........"},
                 {{'#', kCyan}}, ""},
        // Corners off the texture: the edge is clipped, not dropped.
        DrawCase{"OffTextureCornersClip", {"-w", "0"},
                 {{-1.0, 0.5, 0}, {2.0, 0.5, 0}, {0.5, 0.5, 0}},
                 {"........", "........", "........", "........",
                  "########", "........", "........", "........"},
                 {{'#', kCyan}}, ""},
        // Factor 2: canvas 16, the line on canvas rows 7 to 9. Output row 3 takes only the
        // bottom row of its blocks (weight 1 of 1.5: alpha 170), row 4 two full rows. Partly
        // covered pixels keep the line colour.
        DrawCase{"SupersampleTwo", {"-ss", "2"}, kHorizontal,
                 {"........", "........", "........", "aaaaaaaa",
                  "########", "........", "........", "........"},
                 {{'#', kCyan}, {'a', {0, 255, 255, 170}}}, ""},
        // Factor 4: canvas 32, brush radius 2, the line on canvas rows 14 to 18. Output row 3
        // takes block rows 2 and 3 (weights 1 + 0.75 of 3: 148.75), row 4 block rows 0 to 2
        // (0.5 + 0.75 + 1 of 3: 191.25); the fraction is dropped.
        DrawCase{"SupersampleFour", {"-ss", "4"}, kHorizontal,
                 {"........", "........", "........", "aaaaaaaa",
                  "bbbbbbbb", "........", "........", "........"},
                 {{'a', {0, 255, 255, 148}}, {'b', {0, 255, 255, 191}}}, ""},
        // Any factor other than 1, 2 and 4 means 4, and that is said.
        DrawCase{"SupersampleThreeMeansFour", {"-ss", "3"}, kHorizontal,
                 {"........", "........", "........", "aaaaaaaa",
                  "bbbbbbbb", "........", "........", "........"},
                 {{'a', {0, 255, 255, 148}}, {'b', {0, 255, 255, 191}}}, "-ss 3: used 4\n"}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

std::string copy_example(const ToolTest& dir) {
    std::string bytes;
    if (!read_file_bytes(std::string(OSTREL_EXAMPLES) + "/wing.dds.csv", &bytes)) return "";
    return write_file(dir.file("wing.dds.csv"), bytes) ? "wing.dds.csv" : "";
}

using Convert = ToolTest;

TEST_F(Convert, BundledExample) {
    ASSERT_EQ(copy_example(*this), "wing.dds.csv");

    const ProcessResult result = run({"wing.dds.csv"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out,
              console_text("wing.dds.csv \xE2\x86\x92 wing.dds.png (512x512, 148 tris)\n"));
    EXPECT_EQ(result.err, "");
    DecodedPng image;
    ASSERT_TRUE(png("wing.dds.png", &image));
    ASSERT_TRUE(is_plain_rgba_png(image, 512));
    // At factor 1 a pixel is either untouched or painted: never anything in between.
    std::size_t painted = 0;
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            const Rgba p = image.at(x, y);
            ASSERT_TRUE(p == kTransparent || p == kCyan) << "pixel (" << x << ", " << y << ")";
            painted += p == kCyan;
        }
    }
    EXPECT_GT(painted, 1000u);
    EXPECT_EQ(names(), (std::set<std::string>{"wing.dds.csv", "wing.dds.png"}));
}

class SupersampleTest : public ToolTestWithParam<int> {};

// Supersampling keeps the texture size and softens the edges: only alpha falls at the edges, so
// with the default colour every drawn pixel is exactly (0, 255, 255) in straight alpha, with no
// dark fringe, and every other one is (0, 0, 0, 0).
TEST_P(SupersampleTest, SoftEdgesSameSize) {
    ASSERT_EQ(copy_example(*this), "wing.dds.csv");

    const ProcessResult result =
        run({"-ss", std::to_string(GetParam()), "wing.dds.csv"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line("wing.dds.csv", "wing.dds.png", 512, 148));
    EXPECT_EQ(result.err, "");
    DecodedPng image;
    ASSERT_TRUE(png("wing.dds.png", &image));
    ASSERT_TRUE(is_plain_rgba_png(image, 512));
    std::size_t soft = 0;
    std::size_t opaque = 0;
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            const Rgba p = image.at(x, y);
            ASSERT_TRUE(p == Rgba{} || (p.r == 0 && p.g == 255 && p.b == 255))
                << "pixel (" << x << ", " << y << ")";
            soft += p.a > 0 && p.a < 255;
            opaque += p.a == 255;
        }
    }
    EXPECT_GT(soft, 100u);
    EXPECT_GT(opaque, 100u);
}

INSTANTIATE_TEST_SUITE_P(Convert, SupersampleTest, testing::Values(2, 4));

struct LodCase {
    const char* name;
    std::vector<std::string> options;
    int triangles;        // 0: nothing converted
    const char* warning;  // what the option pass says of the value, or ""
};

class LodTest : public ToolTestWithParam<LodCase> {};

// Three triangles: LOD 0, LOD 1, LOD 0. A missing LOD field counts as 0.
TEST_P(LodTest, FilterChoosesTriangles) {
    const LodCase& c = GetParam();
    const std::string text = "u,v,lod\n8\n"
                             "0.0,0.0,0\n1.0,0.0,0\n0.0,1.0,0\n"
                             "0.5,0.5,1\n1.0,1.0,1\n0.5,1.0,1\n"
                             "0.0,0.5\n1.0,0.5\n0.5,0.0\n";
    ASSERT_TRUE(write("lod.dds.csv", text));
    std::vector<std::string> args = c.options;
    args.push_back("lod.dds.csv");

    const ProcessResult result = run(args);

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    if (c.triangles == 0) {
        EXPECT_EQ(result.err, console_text("lod.dds.csv: no triangle to draw (0 corner lines "
                                           "read)\n"));
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(path_exists(file("lod.dds.png")));
        return;
    }
    EXPECT_EQ(result.err, console_text(c.warning));
    EXPECT_EQ(result.out, report_line("lod.dds.csv", "lod.dds.png", 8, c.triangles));
    DecodedPng image;
    ASSERT_TRUE(png("lod.dds.png", &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Convert, LodTest,
    testing::Values(LodCase{"Default", {}, 3, ""}, LodCase{"All", {"-lod", "all"}, 3, ""},
                    LodCase{"NegativeMeansAll", {"-lod", "-2"}, 3, "-lod -2: read as all\n"},
                    LodCase{"Zero", {"-lod", "0"}, 2, ""}, LodCase{"One", {"-lod", "1"}, 1, ""},
                    LodCase{"NoneMatch", {"-lod", "7"}, 0, ""}),
    [](const testing::TestParamInfo<LodCase>& info) { return std::string(info.param.name); });

// The LOD filter selects corners, not triangles: with a triangle that only partly passes,
// later triangles are formed from the next kept corners, and the kept corners left over after
// the last triangle are said.
TEST_F(Convert, LodFilterRegroupsCorners) {
    // Kept at -lod 0: corners 1, 2, 4, 5, 6 -> one triangle (1, 2, 4), two left over.
    const std::string text = "h\n8\n0,0,0\n1,0,0\n1,1,1\n0,1,0\n0.5,0.5,0\n1,1,0\n";
    ASSERT_TRUE(write("mix.dds.csv", text));

    const ProcessResult result = run({"-lod", "0", "mix.dds.csv"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line("mix.dds.csv", "mix.dds.png", 8, 1));
    EXPECT_EQ(result.err,
              console_text("mix.dds.csv: 2 corner lines after the last triangle were left over\n"));
}

struct NameCase {
    const char* name;
    std::string input;   // the argument, relative to the working directory
    std::string output;  // the file expected, relative to the working directory
    // Not empty: the input is refused with this line before it is read, and nothing is written.
    std::string refusal;
};

class OutputNameTest : public ToolTestWithParam<NameCase> {};

TEST_P(OutputNameTest, DerivedFromInput) {
    const NameCase& c = GetParam();
    const std::string input = file(c.input);
    ASSERT_TRUE(make_parent_folders(input));
    ASSERT_TRUE(write_file(input, layout_text(8, kCornerTriangle)));

    const ProcessResult result = run({c.input});

    if (!c.refusal.empty()) {
        EXPECT_EQ(result.exit_status, 2) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console_text(c.refusal));
        EXPECT_FALSE(path_exists(file(c.output)));
        return;
    }
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line(c.input, c.output, 8, 1));
    EXPECT_EQ(result.err, "");
    DecodedPng image;
    ASSERT_TRUE(png(c.output, &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Convert, OutputNameTest,
    testing::Values(
        NameCase{"Plain", "wing.dds.csv", "wing.dds.png", ""},
        NameCase{"BackupSuffixKept", "wing.dds.csv.bak", "wing.dds.png.bak", ""},
        NameCase{"TildeSuffixKept", "wing.dds.csv~", "wing.dds.png~", ""},
        NameCase{"InSubfolder", "sub/wing.dds.csv", "sub/wing.dds.png", ""},
        // The last occurrence decides: the image lands beside its layout.
        NameCase{"FolderNamedLikeLayout", "old.dds.csv.d/wing.dds.csv",
                 "old.dds.csv.d/wing.dds.png", ""},
        // The image's own name would still hold .dds.csv, and be read as a layout by the next
        // run in its folder: refused before the layout is read.
        NameCase{"TwiceInTheName", "a.dds.csv.b.dds.csv", "a.dds.csv.b.dds.png",
                 "a.dds.csv.b.dds.csv: its image a.dds.csv.b.dds.png would be read as a "
                 "layout\n"},
        // A name that begins with "-" gets its report line like any other.
        NameCase{"LeadingDashReported", "-wing.dds.csv", "-wing.dds.png", ""},
        NameCase{"DotSlashDashReported", "./-wing.dds.csv", "./-wing.dds.png", ""},
        // UTF-8 names, in a folder and as a file, come back in the report line byte for byte.
        NameCase{"NonAsciiNames", "\xC3\xA6sir/fl\xC3\xBCgel \xE7\xBF\xBC.dds.csv",
                 "\xC3\xA6sir/fl\xC3\xBCgel \xE7\xBF\xBC.dds.png", ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Input paths have no length limit: nested folders and a 250-character file name give a
// relative path of more than 1000 bytes, and the derived name keeps all of it.
TEST_F(Convert, LongInputPath) {
    std::string folder;
    for (char letter : {'a', 'b', 'c', 'd'}) folder += std::string(200, letter) + "/";
    const std::string stem = std::string(242, 'w');  // + ".dds.csv" = 250 characters
    const std::string input = folder + stem + ".dds.csv";
    const std::string output = folder + stem + ".dds.png";
    ASSERT_GT(input.size(), 1000u);
    std::filesystem::create_directories(file(folder));
    ASSERT_TRUE(write(input, layout_text(8, kCornerTriangle)));

    const ProcessResult result = run({input});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line(input, output, 8, 1));
    EXPECT_EQ(result.err, "");
    DecodedPng image;
    ASSERT_TRUE(png(output, &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
}

// A layout named on the command line may be a pipe: it is read as a stream to its end.
TEST_F(Convert, LayoutFromANamedPipe) {
#ifdef _WIN32
    GTEST_SKIP() << "named pipes live in their own namespace on Windows";
#else
    ASSERT_EQ(mkfifo(file("piped.dds.csv").c_str(), 0644), 0);
    const std::string text = layout_text(8, kCornerTriangle);
    std::thread writer([&] { write("piped.dds.csv", text); });

    const ProcessResult result = run({"piped.dds.csv"});
    writer.join();

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line("piped.dds.csv", "piped.dds.png", 8, 1));
    DecodedPng image;
    ASSERT_TRUE(png("piped.dds.png", &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
#endif
}

struct TooFewCase {
    const char* name;
    std::string text;
    int corners;          // the corner lines read
    std::string skipped;  // the note on the lines that hold no corner, or ""
};

class TooFewCornersTest : public ToolTestWithParam<TooFewCase> {};

// Fewer than three usable corners: no output is created, that is said (after the note on the
// lines that were skipped), and the status is 0.
TEST_P(TooFewCornersTest, NothingToDraw) {
    ASSERT_TRUE(write("few.dds.csv", GetParam().text));

    const ProcessResult result = run({"few.dds.csv"});

    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console_text(GetParam().skipped + "few.dds.csv: no triangle to draw (" +
                                       std::to_string(GetParam().corners) +
                                       " corner lines read)\n"));
    EXPECT_EQ(names(), std::set<std::string>{"few.dds.csv"});
}

INSTANTIATE_TEST_SUITE_P(
    Convert, TooFewCornersTest,
    testing::Values(TooFewCase{"Empty", "", 0, ""}, TooFewCase{"HeaderOnly", "u,v,lod\n", 0, ""},
                    TooFewCase{"HeaderAndSize", "u,v,lod\n8\n", 0, ""},
                    TooFewCase{"TwoCorners", "u,v,lod\n8\n0,0,0\n1,1,0\n", 2, ""},
                    // Lines 4 and 5 hold no corner; the blank line 6 is not counted.
                    TooFewCase{"OnlyTwoLinesScan",
                               "u,v,lod\n8\n0,0\nx,1\n0.5 ,0.5\n\n1,1\n", 2,
                               "few.dds.csv: 2 lines after line 2 are not corner lines and "
                               "were skipped (first: line 4)\n"},
                    // A semicolon-separated export reads no corner at all.
                    TooFewCase{"Semicolons", "u;v;lod\n8\n0;0;0\n1;0;0\n0;1;0\n", 0,
                               "few.dds.csv: 3 lines after line 2 are not corner lines and "
                               "were skipped (first: line 3)\n"}),
    [](const testing::TestParamInfo<TooFewCase>& info) { return std::string(info.param.name); });

// "-o file": written there (replacing what was there), no report line, no derived file.
TEST_F(Convert, NamedOutputFile) {
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kCornerTriangle)));
    ASSERT_TRUE(write("out.png", std::string(100000, 'x')));

    const ProcessResult result = run({"-o", "out.png", "wing.dds.csv"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    DecodedPng image;
    ASSERT_TRUE(png("out.png", &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
    EXPECT_EQ(image.at(0, 0), kCyan);
    EXPECT_EQ(names(), (std::set<std::string>{"out.png", "wing.dds.csv"}));
}

// The "-o" value is taken whole, however long: a path of more than 511 bytes (the length
// older versions cut it to) gets the image under its full name, and nothing lands on the cut
// name.
TEST_F(Convert, NamedOutputTakenWhole) {
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kCornerTriangle)));
    const std::string folder = std::string(200, 'f') + "/" + std::string(200, 'g') + "/";
    std::filesystem::create_directories(file(folder));
    const std::string named = folder + std::string(200, 'n') + ".png";
    ASSERT_GT(named.size(), 511u);
    const std::string cut = named.substr(0, 511);

    const ProcessResult result = run({"-o", named, "wing.dds.csv"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(path_exists(file(cut)));
    DecodedPng image;
    ASSERT_TRUE(png(named, &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
#ifndef _WIN32
    // The folder holds the image alone: no temporary file stayed. (The test's own listing
    // cannot read a folder path this long under Windows; the image itself was read above.)
    EXPECT_EQ(names(folder), std::set<std::string>{std::string(200, 'n') + ".png"});
#endif
}

// "-o -": the PNG bytes are all that reaches standard output, and no file is created.
TEST_F(Convert, StandardOutput) {
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kCornerTriangle)));

    const ProcessResult result = run({"wing.dds.csv", "-o", "-"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    DecodedPng image;
    std::string error;
    ASSERT_TRUE(decode_png(result.out, &image, &error)) << error;
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
    EXPECT_EQ(image.at(0, 0), kCyan);
    EXPECT_EQ(image.at(5, 5), kTransparent);
    EXPECT_EQ(names(), std::set<std::string>{"wing.dds.csv"});
}

// The tool's own result does not depend on where its image goes: file and stdout agree.
TEST_F(Convert, StandardOutputMatchesFile) {
    ASSERT_EQ(copy_example(*this), "wing.dds.csv");

    const ProcessResult to_stdout = run({"-ss", "2", "-o", "-", "wing.dds.csv"});
    const ProcessResult to_file = run({"-ss", "2", "wing.dds.csv"});

    ASSERT_EQ(to_stdout.exit_status, 0) << describe(to_stdout);
    ASSERT_EQ(to_file.exit_status, 0) << describe(to_file);
    std::string file_bytes;
    ASSERT_TRUE(read_file_bytes(file("wing.dds.png"), &file_bytes));
    EXPECT_EQ(to_stdout.out, file_bytes);
}

}  // namespace
}  // namespace ostrel::test
