// What the tool says of its input, end to end: option mistakes that stop the run before
// anything is converted, values read otherwise than they look, standard input, -o as a folder,
// a file or a device, and what the layout reader passed over. Each message exactly, with the
// status and the files it leaves.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

const std::string kLayout = layout_text(8, kTriangle);

std::string report(const std::string& input, const std::string& output) {
    return report_text(input, output, 8, 1);
}

struct CheckCase {
    const char* name;
    std::vector<std::string> layouts;  // created first, each a triangle at size 8; "dir/" a folder
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    std::set<std::string> written;  // every file the run adds (PNGs decode, SVGs are SVG)
    std::string input = "";         // standard input's bytes (POSIX; else /dev/null)
    bool posix_only = false;        // devices or standard input
};

class InputCheckTest : public ToolTestWithParam<CheckCase> {};

TEST_P(InputCheckTest, SaysExactlyWhatItDid) {
    const CheckCase& c = GetParam();
#ifdef _WIN32
    if (c.posix_only) GTEST_SKIP() << "needs /dev/null and standard input from a file";
#endif
    std::set<std::string> before;
    for (const std::string& name : c.layouts) {
        if (name.back() == '/') {
            ASSERT_TRUE(std::filesystem::create_directory(file(name)));
        } else {
            ASSERT_TRUE(write(name, kLayout));
        }
        before.insert(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
    }
    ProcessOptions options;
    options.args = c.args;
#ifndef _WIN32
    ASSERT_TRUE(write_file(file(".input"), c.input));
    before.insert(".input");
    const std::string input_path = file(".input");
    options.before_exec = [input_path] {
        const int fd = open(input_path.c_str(), O_RDONLY);
        return fd >= 0 && dup2(fd, 0) == 0 && close(fd) == 0;
    };
#endif

    const ProcessResult result = run_with(options);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, c.status) << describe(result);
    EXPECT_EQ(result.out, console_text(c.out));
    EXPECT_EQ(result.err, console_text(c.err));
    std::set<std::string> expected = before;
    for (const std::string& name : c.written) {
        expected.insert(name.substr(0, name.find('/')));
        if (name.size() > 4 && name.substr(name.size() - 4) == ".svg") {
            EXPECT_EQ(read(name).rfind("<?xml", 0), 0u) << name;
            continue;
        }
        DecodedPng image;
        EXPECT_TRUE(png(name, &image)) << name;
    }
    EXPECT_EQ(names(), expected);
    for (const std::string& name : c.layouts) {
        if (name.back() != '/') {
            EXPECT_EQ(read(name), kLayout) << name;
        }
    }
}

const std::string kSeeHelp = ": unknown option (ostrel_wireframe -h lists them)\n";

INSTANTIATE_TEST_SUITE_P(
    InputChecks, InputCheckTest,
    testing::Values(
        // Unknown options stop the run before anything is converted, with a suggestion where
        // one fits: an option glued to its value, one edit away, or written with two dashes.
        CheckCase{"GluedToItsValue", {"a.dds.csv"}, {"-ss4", "a.dds.csv"}, "",
                  "-ss4: unknown option (did you mean -ss 4?)\n", 2, {}},
        CheckCase{"OneEditAway", {"a.dds.csv"}, {"a.dds.csv", "-stat"}, "",
                  "-stat: unknown option (did you mean -stats?)\n", 2, {}},
        CheckCase{"TwoDashes", {"a.dds.csv"}, {"--size", "8", "a.dds.csv"}, "",
                  "--size: unknown option (did you mean -size?)\n", 2, {}},
        CheckCase{"NoGuess", {"a.dds.csv"}, {"-q", "a.dds.csv"}, "", "-q" + kSeeHelp, 2, {}},
        CheckCase{"NoGuessInTheFolder", {"a.dds.csv"}, {"-xyz"}, "", "-xyz" + kSeeHelp, 2, {}},
        CheckCase{"EveryMistakeSaid", {"a.dds.csv"}, {"-W", "a.dds.csv", "-ss4", "-c"}, "",
                  "-W" + kSeeHelp + "-ss4: unknown option (did you mean -ss 4?)\n" +
                      "-c: missing value (ostrel_wireframe -h lists the options)\n",
                  2, {}},
        CheckCase{"MissingValue", {"a.dds.csv"}, {"a.dds.csv", "-o"}, "",
                  "-o: missing value (ostrel_wireframe -h lists the options)\n", 2, {}},
        CheckCase{"DashedNameIsALayout", {"-x.dds.csv"}, {"-x.dds.csv"},
                  report("-x.dds.csv", "-x.dds.png"), "", 0, {"-x.dds.png"}},
        // Values that do not read as their option expects: the value they gave, said once.
        CheckCase{"ColourNoNumber", {"a.dds.csv"}, {"-c", "red", "a.dds.csv"},
                  report("a.dds.csv", "a.dds.png"), "-c red: not a hex colour, used FFFFFF\n", 0,
                  {"a.dds.png"}},
        CheckCase{"ColourThreeDigits", {"a.dds.csv"}, {"-c", "f00", "a.dds.csv"},
                  report("a.dds.csv", "a.dds.png"),
                  "-c f00: read as 000F00 (six digits: ff0000)\n", 0, {"a.dds.png"}},
        CheckCase{"OpacityAboveOne", {"a.dds.csv"}, {"-a", "50", "a.dds.csv"},
                  report("a.dds.csv", "a.dds.png"), "-a 50: above 1, used 1\n", 0,
                  {"a.dds.png"}},
        CheckCase{"NegativeWidth", {"a.dds.csv"}, {"-w", "-5", "a.dds.csv"},
                  report("a.dds.csv", "a.dds.png"), "-w -5: negative width, nothing is drawn\n",
                  0, {"a.dds.png"}},
        CheckCase{"SizeWithAUnit", {"a.dds.csv"}, {"-size", "2k", "a.dds.csv"},
                  report_text("a.dds.csv", "a.dds.png", 2, 1), "-size 2k: read as 2x2\n", 0,
                  {"a.dds.png"}},
        CheckCase{"FactorThree", {"a.dds.csv"}, {"-ss", "3", "a.dds.csv"},
                  report("a.dds.csv", "a.dds.png"), "-ss 3: used 4\n", 0, {"a.dds.png"}},
        CheckCase{"LodNoNumber", {"a.dds.csv"}, {"-lod", "x", "a.dds.csv"},
                  report("a.dds.csv", "a.dds.png"), "-lod x: read as 0\n", 0, {"a.dds.png"}},
        // "-" reads one layout from standard input, and needs -o.
        CheckCase{"StandardInputWithOutput", {}, {"-stats", "-o", "in.png", "-"},
                  "standard input: 1 tris, 0 degenerate, 0 mirrored, 0 corners outside 0..1, "
                  "covered 43.75%, overlapping 0.00%\n",
                  "", 0, {"in.png"}, kLayout, true},
        CheckCase{"StandardInputWithoutOutput", {"a.dds.csv"}, {"a.dds.csv", "-"}, "",
                  "-: reading standard input needs -o\n", 2, {}, kLayout, true},
        // -o DIR/ or an existing folder: the derived names inside it; a missing one refused.
        CheckCase{"IntoAFolder", {"a.dds.csv", "b.dds.csv", "out/"},
                  {"-o", "out/", "a.dds.csv", "b.dds.csv"},
                  report("a.dds.csv", "out/a.dds.png") + report("b.dds.csv", "out/b.dds.png"), "",
                  0, {"out/a.dds.png", "out/b.dds.png"}},
        CheckCase{"IntoAnExistingFolder", {"a.dds.csv", "out/"}, {"-o", "out", "a.dds.csv"},
                  report("a.dds.csv", "out/a.dds.png"), "", 0, {"out/a.dds.png"}},
        CheckCase{"IntoAMissingFolder", {"a.dds.csv"}, {"-o", "missing/", "a.dds.csv"}, "",
                  "missing/: no such folder for -o\n", 2, {}},
        // -o FILE takes one image: two layouts are refused, unless it is a device.
        CheckCase{"OneFileTwoLayouts", {"a.dds.csv", "b.dds.csv"},
                  {"-o", "out.png", "a.dds.csv", "b.dds.csv"}, "",
                  "out.png: -o names one file, but 2 inputs are converted (-o DIR/ writes each "
                  "into a folder)\n",
                  2, {}},
        CheckCase{"DeviceTakesTwoLayouts", {"a.dds.csv", "b.dds.csv"},
                  {"-o", "/dev/null", "a.dds.csv", "b.dds.csv"}, "", "", 0, {}, "", true},
        // The format follows -o's extension; -svg under a PNG name contradicts it.
        CheckCase{"SvgByExtension", {"a.dds.csv"}, {"-o", "x.svg", "a.dds.csv"}, "", "", 0,
                  {"x.svg"}},
        CheckCase{"SvgUnderAPngName", {"a.dds.csv"}, {"-svg", "-o", "x.png", "a.dds.csv"}, "",
                  "-svg: contradicts -o x.png (an SVG document under a PNG name)\n", 2, {}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The folder that cannot be listed is named by its path. It has search but no read permission,
// and the child drops root (which would read it anyway) after entering it.
TEST(InputChecks, UnlistableFolderNamedByItsPath) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a folder that can be entered but not listed";
#else
    TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    ASSERT_EQ(chmod(temp.path().c_str(), 0711), 0);
    const std::string locked = temp.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(locked + "/a.dds.csv", kLayout));
    ASSERT_EQ(chmod(locked.c_str(), 0111), 0);
    ProcessOptions options;
    options.working_directory = locked;
    options.before_exec = [] {
        return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
    };

    const ProcessResult result = run_tool(options);

    ASSERT_EQ(chmod(locked.c_str(), 0700), 0);
    ASSERT_TRUE(result.exited) << describe(result);
    if (result.exit_status == 127 && result.err.find("before_exec") != std::string::npos) {
        GTEST_SKIP() << "cannot drop privileges here: " << result.err;
    }
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, locked + ": Permission denied\n");
    EXPECT_EQ(list_names(locked), std::set<std::string>{"a.dds.csv"});
#endif
}

struct LayoutCase {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::string out;  // after the layout's name and the arrow, or "" for none
    std::string err;  // after "l.dds.csv: " on each line
    int status;
};

class LayoutNoteTest : public ToolTestWithParam<LayoutCase> {};

// What the reader passed over is said once per file, naming the first line; these are notes,
// and the status stays what it was.
TEST_P(LayoutNoteTest, SaysWhatWasPassedOver) {
    const LayoutCase& c = GetParam();
    ASSERT_TRUE(write("l.dds.csv", c.text));
    std::vector<std::string> args = c.options;
    args.push_back("l.dds.csv");

    const ProcessResult result = run(args);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, c.status) << describe(result);
    EXPECT_EQ(result.out, c.out.empty() ? "" : console_text("l.dds.csv \xE2\x86\x92 " + c.out));
    std::string err;
    for (std::size_t start = 0; start < c.err.size();) {
        const std::size_t end = c.err.find('\n', start) + 1;
        err += "l.dds.csv: " + c.err.substr(start, end - start);
        start = end;
    }
    EXPECT_EQ(result.err, console_text(err));
}

const std::string kCorners = "0,0\n1,0\n0,1\n";

INSTANTIATE_TEST_SUITE_P(
    InputChecks, LayoutNoteTest,
    testing::Values(
        LayoutCase{"BadMiddleLine", "h\n8\n0,0\n1,0\nbad\n0,1\n", {},
                   "l.dds.png (8x8, 1 tris)\n",
                   "1 line after line 2 is not a corner line and was skipped (first: line 5)\n",
                   0},
        // Physical lines are counted; blank lines and corners dropped by -lod are not.
        LayoutCase{"SeveralBadLines", "h\n8\n0,0,0\n\nx\n1,0,1\n;\n\n1,0,0\n0,1,0\n# end\n",
                   {"-lod", "0"}, "l.dds.png (8x8, 1 tris)\n",
                   "3 lines after line 2 are not corner lines and were skipped (first: line 5)\n",
                   0},
        LayoutCase{"LeftOverCorners", "h\n8\n" + kCorners + "0.5,0.5\n0.7,0.7\n", {},
                   "l.dds.png (8x8, 1 tris)\n",
                   "2 corner lines after the last triangle were left over\n", 0},
        LayoutCase{"OneLeftOver", "h\n8\n" + kCorners + "0.5,0.5\n", {},
                   "l.dds.png (8x8, 1 tris)\n",
                   "1 corner line after the last triangle was left over\n", 0},
        LayoutCase{"NothingOnTheCanvas", "h\n8\n2,0\n3,0\n2,1\n", {},
                   "l.dds.png (8x8, 1 tris)\n", "no triangle reaches the image\n", 0},
        // With -udim any tile counts: tile 1003 holds it.
        LayoutCase{"OnAnotherTile", "h\n8\n2,0\n3,0\n2,1\n", {"-udim"},
                   "l.1003.dds.png (8x8, 1 tris)\n", "", 0},
        // A corner where the size should be: said, and the layout is refused.
        LayoutCase{"NoSizeLine", "h\n0.1,0.2,0\n" + kCorners, {}, "",
                   "line 2 should hold the texture size, found \"0.1,0.2,0\"\n", 2},
        LayoutCase{"SizeZero", "h\n0\n" + kCorners, {}, "",
                   "line 2 should hold the texture size, found \"0\"\n", 2},
        // A size line with no number keeps the documented 4096, silently.
        LayoutCase{"SizeLineWithoutNumber", "h\nsize\n" + kCorners, {},
                   "l.dds.png (4096x4096, 1 tris)\n", "", 0},
        // Decimal commas with semicolons read as corners far off the image (u = 0, v = 125...).
        LayoutCase{"DecimalCommas", "h\n8\n0,125;0,250;0\n0,500;0,250;0\n0,125;0,750;0\n", {},
                   "l.dds.png (8x8, 1 tris)\n", "no triangle reaches the image\n", 0},
        LayoutCase{"WidthAndHeightOnTheSizeLine", "h\n16x8\n" + kCorners, {},
                   "l.dds.png (16x16, 1 tris)\n",
                   "line 2 holds \"16x8\": the size 16 was read and the rest ignored (-size WxH "
                   "gives another size)\n",
                   0},
        LayoutCase{"SizeLineIgnoredWithSize", "h\n16x8\n" + kCorners, {"-size", "16x8"},
                   "l.dds.png (16x8, 1 tris)\n", "", 0},
        // A header longer than one read pushes the size line down, but is not a skipped line.
        LayoutCase{"OverlongHeader", std::string(600, 'h') + "\n8\n" + kCorners, {},
                   "l.dds.png (4096x4096, 1 tris)\n", "", 0}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// -px W: the brush radius r = max(0, floor((W·f − 1) / 2 + 0.5)) at factor f; -w gives
// trunc(f·w / 2 + 0.5). Each -px width draws byte for byte what the -w of the same radius draws,
// as PNG and as SVG (stroke width (2r + 1) / f).
TEST(InputChecks, PixelWidthMatchesItsLineWidth) {
    struct Case {
        const char* factor;
        const char* px;
        const char* w;  // a width with the same radius
    };
    const Case cases[] = {
        {"1", "1", "0"},     // r = 0 (floor(0 + 0.5)); -w 0: trunc(0.5)
        {"1", "0.5", "0"},   // r = 0 (floor(-0.25 + 0.5))
        {"1", "3", "1"},     // r = 1 (floor(1 + 0.5)); -w 1: trunc(1.0)
        {"2", "1", "1"},     // r = 1 (floor(0.5 + 0.5)); -w 1: trunc(1.5)
        {"2", "2", "2"},     // r = 2 (floor(1.5 + 0.5)); -w 2: trunc(2.5)
        {"4", "1", "1"},     // r = 2 (floor(1.5 + 0.5)); -w 1: trunc(2.5)
        {"4", "0.25", "0"},  // r = 0 (floor(0 + 0.5)); -w 0: trunc(0.5)
        {"4", "2", "2"},     // r = 4 (floor(3.5 + 0.5)); -w 2: trunc(4.5)
        {"4", "-1", "0"},    // negative: the thinnest line, r = 0
    };
    TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    ASSERT_TRUE(write_file(temp.file("w.dds.csv"), noisy_layout(64, 40)));
    for (const Case& c : cases) {
        for (const char* format : {".png", ".svg"}) {
            const std::string px_out = std::string("px") + format;
            const std::string w_out = std::string("w") + format;
            const ProcessResult px =
                run_tool(temp.path(), {"-ss", c.factor, "-px", c.px, "-o", px_out, "w.dds.csv"});
            const ProcessResult w =
                run_tool(temp.path(), {"-ss", c.factor, "-w", c.w, "-o", w_out, "w.dds.csv"});
            ASSERT_EQ(px.exit_status, 0) << describe(px);
            ASSERT_EQ(w.exit_status, 0) << describe(w);
            const std::string px_bytes = file_contents(temp.file(px_out));
            EXPECT_FALSE(px_bytes.empty());
            EXPECT_EQ(px_bytes, file_contents(temp.file(w_out)))
                << "-ss " << c.factor << " -px " << c.px << " against -w " << c.w << format;
        }
    }
}

// The SVG's stroke is the width the factor allows: (2r + 1) / f output pixels.
TEST(InputChecks, PixelWidthInTheSvgStroke) {
    struct Case {
        const char* factor;
        const char* px;
        const char* stroke;
    };
    const Case cases[] = {{"4", "1", "1.25"}, {"2", "1", "1.5"}, {"1", "1", "1"},
                          {"1", "3", "3"},    {"4", "2", "2.25"}};
    TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    ASSERT_TRUE(write_file(temp.file("w.dds.csv"), kLayout));
    for (const Case& c : cases) {
        const ProcessResult result =
            run_tool(temp.path(), {"-ss", c.factor, "-px", c.px, "-o", "w.svg", "w.dds.csv"});
        ASSERT_EQ(result.exit_status, 0) << describe(result);
        const std::string svg = file_contents(temp.file("w.svg"));
        EXPECT_NE(svg.find(std::string("stroke-width=\"") + c.stroke + "\""), std::string::npos)
            << "-ss " << c.factor << " -px " << c.px << ":\n" << svg;
    }
}

}  // namespace
}  // namespace ostrel::test
