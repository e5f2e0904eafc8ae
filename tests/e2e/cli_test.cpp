// The command line end to end: what each command line converts, says and returns; the help and
// version requests wherever they stand.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

constexpr const char* kHelp =
    "Ostrel Wireframe Generator v1.4\n"
    "\n"
    "Usage: ostrel_wireframe [options] [file.dds.csv | mesh ...]\n"
    "  -ss N      supersampling (1,2,4)                     [default: 1]\n"
    "  -w value   line width                                [default: 1.0]\n"
    "  -px W      line width in output pixels, whatever -ss\n"
    "  -c RRGGBB  line color in hex                         [default: 00FFFF]\n"
    "  -lod N     render only specific LOD N (e.g. -lod 0)  [default: all LODs]\n"
    "  -lod all   render all LODs (same as default)\n"
    "  -o file    output filename (or - for stdout)\n"
    "  -a A       line opacity, 0 to 1                      [default: 1]\n"
    "  -fill C    fill the faces with color C (RRGGBB)\n"
    "  -fa A      fill opacity, 0 to 1                      [default: 0.5]\n"
    "  -overlap C mark overlapping faces with color C\n"
    "  -islands   fill each UV island with its own color\n"
    "  -border C  draw border edges (UV seams) in color C\n"
    "  -gap N     mark islands closer than N pixels\n"
    "  -gapc C    color of the -gap marks                   [default: FF00FF]\n"
    "  -stats     print a UV report line for each image\n"
    "  -json      print one JSON line per image instead of the report\n"
    "  -check RULES fail on overlap=P,gap=N,outside=N,...\n"
    "  -n         write no image: only the report, -stats, -json, -check\n"
    "  -flipv     v runs up: flip the layout vertically\n"
    "  -size WxH  output size, N or WxH                     [default: texture size]\n"
    "  -udim      one image per UDIM tile (name.1001.dds.png)\n"
    "  -svg       write SVG instead of PNG\n"
    "  -uv N      meshes: UV set by index, or by name (FBX) [default: 0]\n"
    "  -split S   meshes: one image per material, mesh or none [default: material]\n"
    "  -tris      meshes: draw every triangle edge, not polygons\n"
    "  -stretch   meshes: fill faces by area stretch, blue to red\n"
    "  -under image draw the lines over the texture in image\n"
    "  -under auto each layout over its own texture (wing.dds)\n"
    "  -underalpha keep the -under texture's alpha\n"
    "  -j N       convert N inputs at once (4 per core at most) [default: processors]\n"
    "  --version  print the version and exit\n";

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
};

class HelpTest : public ToolTestWithParam<HelpCase> {};

// The help request wins over everything else on the line: nothing is read or written, even
// with a layout named and an output chosen.
TEST_P(HelpTest, PrintsHelpOnlyAndTouchesNothing) {
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kTriangle)));
    const auto before = names();

    const ProcessResult result = run(GetParam().args);

    EXPECT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, console_text(kHelp));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, HelpTest,
    testing::Values(
        HelpCase{"Short", {"-h"}},
        HelpCase{"Long", {"--help"}},
        HelpCase{"AsOutputValue", {"-o", "-h"}},
        HelpCase{"AsColourValue", {"-c", "--help"}},
        HelpCase{"AfterLayoutAndOptions", {"-ss", "2", "-o", "out.png", "wing.dds.csv", "-h"}},
        HelpCase{"BeforeLayout", {"--help", "wing.dds.csv"}},
        HelpCase{"Repeated", {"-h", "--help", "-h"}},
        HelpCase{"WinsOverVersion", {"--version", "-h"}}),
    [](const testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

struct CliCase {
    const char* name;
    std::vector<std::string> layouts;  // created first: size-8 triangles, "few" has two corners
    std::vector<std::string> args;
    std::string out;                   // standard output, exactly
    std::string err;                   // standard error, exactly
    int status;
    std::vector<std::string> images;   // the PNGs the folder holds afterwards
    const char* stdout_path = "";      // standard output to this file (POSIX)
};

const std::string kNotALayout =
    ": not a layout file (the name must contain .dds.csv) nor a mesh (.obj, .fbx, .gltf, "
    ".glb, .dae or .ply)\n";
const std::string kNotice = "No .dds.csv files found in current directory.\n";

std::string report(const std::string& stem) {
    return report_text(stem + ".dds.csv", stem + ".dds.png", 8, 1);
}

class CliTest : public ToolTestWithParam<CliCase> {};

// Every command line does what its user meant or says why not, and the status tells a script
// whether everything asked for was written.
TEST_P(CliTest, SaysWhatHappened) {
    const CliCase& c = GetParam();
#ifdef _WIN32
    if (*c.stdout_path != '\0') GTEST_SKIP() << "needs a terminal device to write to";
#endif
    for (const std::string& stem : c.layouts) {
        const std::string text = stem == "few" ? "h\n8\n0,0\n1,1\n" : layout_text(8, kTriangle);
        ASSERT_TRUE(write(stem + ".dds.csv", text));
    }
    ProcessOptions options;
    options.args = c.args;
#ifndef _WIN32
    options.stdout_path = c.stdout_path;
#endif

    const ProcessResult result = run_with(options);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, c.status) << describe(result);
    EXPECT_EQ(result.out, console_text(c.out));
    EXPECT_EQ(result.err, console_text(c.err));
    std::set<std::string> expected;
    for (const std::string& stem : c.layouts) expected.insert(stem + ".dds.csv");
    for (const std::string& image : c.images) {
        expected.insert(image);
        DecodedPng decoded;
        EXPECT_TRUE(png(image, &decoded)) << image;
    }
    EXPECT_EQ(names(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliTest,
    testing::Values(
        // As before.
        CliCase{"OnePath", {"a", "b"}, {"a.dds.csv"}, report("a"), "", 0, {"a.dds.png"}},
        CliCase{"OptionsOnlyConvertTheFolder", {"a"}, {"-ss", "2"}, report("a"), "", 0,
                {"a.dds.png"}},
        CliCase{"EmptyFolder", {}, {}, kNotice, "", 0, {}},
        CliCase{"Help", {"a"}, {"-h", "a.dds.csv"}, kHelp, "", 0, {}},
        // Every layout named is converted, in the order given.
        CliCase{"SeveralPaths", {"a", "b", "c"}, {"c.dds.csv", "a.dds.csv"},
                report("c") + report("a"), "", 0, {"a.dds.png", "c.dds.png"}},
        CliCase{"SeveralPathsOneMissing", {"a", "b"}, {"a.dds.csv", "gone.dds.csv", "b.dds.csv"},
                report("a") + report("b"), "gone.dds.csv: No such file or directory\n", 2,
                {"a.dds.png", "b.dds.png"}},
        // A name that is not a layout is refused, and the folder is not converted instead.
        CliCase{"NotALayout", {"a"}, {"wing.csv"}, "", "wing.csv" + kNotALayout, 2, {}},
        CliCase{"NotALayoutBesideALayout", {"a"}, {"wing.csv", "a.dds.csv"}, report("a"),
                "wing.csv" + kNotALayout, 2, {"a.dds.png"}},
        // Unknown options and option words without their value stop the run before anything
        // is converted; only the mistakes are said.
        CliCase{"UnknownOption", {"a"}, {"-W"}, "",
                "-W: unknown option (ostrel_wireframe -h lists them)\n", 2, {}},
        CliCase{"UnknownOptionBeforeItsValue", {"a"}, {"-W", "2", "a.dds.csv"}, "",
                "-W: unknown option (ostrel_wireframe -h lists them)\n", 2, {}},
        CliCase{"MissingValue", {"a"}, {"a.dds.csv", "-ss"}, "",
                "-ss: missing value (ostrel_wireframe -h lists the options)\n", 2, {}},
        // A name that begins with "-" and names a layout is a layout, and reported as any.
        CliCase{"DashedLayoutNameIsStillALayout", {"-x"}, {"-x.dds.csv"},
                report_text("-x.dds.csv", "-x.dds.png", 8, 1), "", 0, {"-x.dds.png"}},
        // Failures show in the status; nothing to draw is said, and is no failure.
        CliCase{"MissingLayout", {}, {"x.dds.csv"}, "", "x.dds.csv: No such file or directory\n",
                2, {}},
        CliCase{"NothingToDraw", {"few"}, {"few.dds.csv"}, "",
                "few.dds.csv: no triangle to draw (2 corner lines read)\n", 0, {}},
        CliCase{"NothingToDrawInTheFolder", {"few", "a"}, {}, report("a"),
                "few.dds.csv: no triangle to draw (2 corner lines read)\n", 0, {"a.dds.png"}},
        // The version, wherever it stands.
        CliCase{"Version", {"a"}, {"a.dds.csv", "--version"},
                "Ostrel Wireframe Generator v1.4\n", "", 0, {}},
        CliCase{"VersionAsAValue", {"a"}, {"-o", "--version"},
                "Ostrel Wireframe Generator v1.4\n", "", 0, {}},
        // Images are not poured onto a terminal; into a file they are.
        CliCase{"ImagesOntoATerminal", {"a"}, {"-o", "-", "a.dds.csv"}, "",
                "standard output is a terminal: redirect it or use -o file\n", 2, {}, "/dev/ptmx"},
        CliCase{"ReportLinesOntoATerminal", {"a"}, {"a.dds.csv"}, "", "", 0, {"a.dds.png"},
                "/dev/ptmx"}),
    [](const testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

using Cli = ToolTest;

// "-c #RRGGBB" is the colour it says; the old forms read as before.
TEST_F(Cli, HashColourIsRead) {
    ASSERT_TRUE(write("a.dds.csv", layout_text(8, kTriangle)));
    for (const auto& [value, expected] : std::vector<std::pair<std::string, Rgba>>{
             {"#FF0000", {255, 0, 0, 255}}, {"ff8000", {255, 128, 0, 255}},
             {"0x00FF00", {0, 255, 0, 255}}, {"#", {255, 255, 255, 255}}}) {
        const ProcessResult result = run({"-c", value, "a.dds.csv"});
        ASSERT_EQ(result.exit_status, 0) << describe(result);
        DecodedPng image;
        ASSERT_TRUE(png("a.dds.png", &image));
        EXPECT_EQ(image.at(0, 0), expected) << value;
    }
}

}  // namespace
}  // namespace ostrel::test
