// Strange layout text and option values at the limits of their types, end to end: each one
// converts or is refused exactly as documented, and the run ends.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

using namespace std::string_literals;

const std::string kTriangleLines = "0,0\n1,0\n0,1\n";

// How many pixels of the image are not transparent black.
std::size_t drawn_pixels(const DecodedPng& image) {
    std::size_t drawn = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) drawn += image.at(x, y) == Rgba{} ? 0 : 1;
    }
    return drawn;
}

struct StrangeCase {
    const char* name;
    std::string layout;
    std::vector<std::string> options;
    int size;       // the texture size it converts at, or 0 when it is refused
    int triangles;  // the report line's count
    std::string message;  // all of standard error: the refusal, or the notes and warnings
    // What the image must show, given as the number of drawn pixels; -1: some, not all.
    long drawn = -1;
};

class StrangeInputTest : public ToolTestWithParam<StrangeCase> {};

TEST_P(StrangeInputTest, ConvertsOrIsRefusedAsDocumented) {
    const StrangeCase& c = GetParam();
    ASSERT_TRUE(write("odd.dds.csv", c.layout));
    std::vector<std::string> args = c.options;
    args.push_back("odd.dds.csv");

    const ProcessResult result = run(args);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, c.size == 0 ? 2 : 0) << describe(result);
    if (c.size == 0) {
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console_text(c.message));
        EXPECT_FALSE(path_exists(file("odd.dds.png")));
        return;
    }
    EXPECT_EQ(result.err, console_text(c.message)) << describe(result);
    EXPECT_EQ(result.out, report_line("odd.dds.csv", "odd.dds.png", c.size, c.triangles));
    DecodedPng image;
    ASSERT_TRUE(png("odd.dds.png", &image));
    ASSERT_TRUE(is_plain_rgba_png(image, static_cast<std::uint32_t>(c.size)));
    const std::size_t drawn = drawn_pixels(image);
    const std::size_t all = static_cast<std::size_t>(c.size) * static_cast<std::size_t>(c.size);
    if (c.drawn < 0) {
        EXPECT_GT(drawn, 0u);
        EXPECT_LT(drawn, all);
    } else {
        EXPECT_EQ(drawn, static_cast<std::size_t>(c.drawn));
    }
}

std::string long_run(char c, std::size_t n) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Text, StrangeInputTest,
    testing::Values(
        // A NUL ends the text a scanner sees: "0\0,1" reads as "0" alone and is dropped, and
        // said as physical line 5.
        StrangeCase{"NulBytesInLines",
                    "h\n8\n0,0\0junk\n1,0\n0\0,1\n0,1\n"s, {}, 8, 1,
                    "odd.dds.csv: 1 line after line 2 is not a corner line and was skipped "
                    "(first: line 5)\n"},
        StrangeCase{"CrLfLineEnds", "h\r\n8\r\n0,0\r\n1,0\r\n0,1\r\n", {}, 8, 1, ""},
        StrangeCase{"ByteOrderMark", "\xEF\xBB\xBFu,v,lod\n8\n" + kTriangleLines, {}, 8, 1, ""},
        // The first 511 characters of a long corner line are a corner; the rest, in pieces of
        // 511, are not corners, but the line gave one: it is not said to be skipped.
        StrangeCase{"CornerLineOf100000Characters",
                    "h\n8\n0,0\n1,0," + long_run('7', 100000) + "\n0,1\n", {}, 8, 1, ""},
        // A 100,000-character header is 196 reads: the second of them is the size line, which
        // holds no number, so the size stays 4096, and the real size line is a lone number.
        StrangeCase{"HeaderOf100000Characters",
                    long_run('h', 100000) + "\n8\n" + kTriangleLines, {}, 4096, 1, ""},
        // Edges with a corner at ±1e300, NaN or infinity are skipped; the rest are drawn.
        StrangeCase{"HugeAndNonFiniteCorners",
                    "h\n8\n1e300,0.5\n0.5,-1e300\n0,0\nnan,0\n1,inf\n-inf,1\n" + kTriangleLines,
                    {}, 8, 3, ""},
        StrangeCase{"OnlyUndrawableCorners", "h\n8\nnan,nan\n1e300,0\n0,-inf\n", {}, 8, 1,
                    "odd.dds.csv: no triangle reaches the image\n", 0},
        StrangeCase{"SizeIntMax", "h\n2147483647\n" + kTriangleLines, {}, 0, 0,
                    "odd.dds.csv: texture size 2147483647 is not supported at supersampling 1 "
                    "(1 to 16384)\n"},
        StrangeCase{"SizeIntMin", "h\n-2147483648\n" + kTriangleLines, {}, 0, 0,
                    "odd.dds.csv: line 2 should hold the texture size, found \"-2147483648\"\n"}),
    [](const testing::TestParamInfo<StrangeCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OptionLimits, StrangeInputTest,
    testing::Values(
        // Any factor but 1, 2 and 4 becomes 4, and that is said.
        StrangeCase{"FactorIntMax", "h\n8\n" + kTriangleLines, {"-ss", "2147483647"}, 8, 1,
                    "-ss 2147483647: used 4\n"},
        StrangeCase{"FactorBeyondInt", "h\n8\n" + kTriangleLines, {"-ss", "-99999999999"}, 8, 1,
                    "-ss -99999999999: used 4\n"},
        // The largest double as a width: the brush covers the whole image from the first edge.
        StrangeCase{"WidthDoubleMax", "h\n8\n" + kTriangleLines,
                    {"-w", "1.7976931348623157e308"}, 8, 1, "", 64},
        StrangeCase{"WidthDoubleLowest", "h\n8\n" + kTriangleLines,
                    {"-w", "-1.7976931348623157e308"}, 8, 1,
                    "-w -1.7976931348623157e308: negative width, nothing is drawn\n", 0},
        // The smallest subnormal gives a brush of radius 0: a one-pixel line.
        StrangeCase{"WidthSmallestSubnormal", "h\n8\n" + kTriangleLines, {"-w", "4.9e-324"}, 8,
                    1, ""},
        StrangeCase{"WidthBeyondDouble", "h\n8\n" + kTriangleLines, {"-w", "1e999"}, 8, 1, "",
                    64},
        StrangeCase{"LodIntMin", "h\n8\n" + kTriangleLines, {"-lod", "-2147483648"}, 8, 1,
                    "-lod -2147483648: read as all\n"},
        StrangeCase{"LodIntMax",
                    "h\n8\n0,0,2147483647\n1,0,2147483647\n0,1,2147483647\n1,1,0\n0,0,0\n1,0,0\n",
                    {"-lod", "2147483647"}, 8, 1, ""},
        StrangeCase{"ColourBeyond32Bits", "h\n8\n" + kTriangleLines, {"-c", "FFFFFFFFFFFFFFFFFF"},
                    8, 1, "-c FFFFFFFFFFFFFFFFFF: read as FFFFFF\n"}),
    [](const testing::TestParamInfo<StrangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::test
