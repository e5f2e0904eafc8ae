// The command line end to end: the help request wherever it stands, and what it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

constexpr const char* kHelp =
    "Ostrel Wireframe Generator v1.2\n"
    "\n"
    "Usage: ostrel_wireframe [options] [file.dds.csv]\n"
    "  -ss N      supersampling (1,2,4)                     [default: 1]\n"
    "  -w value   line width                                [default: 1.0]\n"
    "  -c RRGGBB  line color in hex                         [default: 00FFFF]\n"
    "  -lod N     render only specific LOD N (e.g. -lod 0)  [default: all LODs]\n"
    "  -lod all   render all LODs (same as default)\n"
    "  -o file    output filename (or - for stdout)\n";

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
};

class HelpTest : public testing::TestWithParam<HelpCase> {};

// The help request wins over everything else on the line: nothing is read or written, even
// with a layout named and an output chosen.
TEST_P(HelpTest, PrintsHelpOnlyAndTouchesNothing) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(write_file(dir.file("wing.dds.csv"), layout_text(8, kTriangle)));
    const auto before = list_names(dir.path());

    const ProcessResult result = run_tool(dir.path(), GetParam().args);

    EXPECT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, console_text(kHelp));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(list_names(dir.path()), before);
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
        HelpCase{"Repeated", {"-h", "--help", "-h"}}),
    [](const testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

struct NotHelpCase {
    const char* name;
    std::vector<std::string> args;
};

class NotHelpTest : public testing::TestWithParam<NotHelpCase> {};

// Only the exact words "-h" and "--help" ask for help; look-alikes are ignored like any other
// unknown argument, so in an empty folder the run ends with the notice.
TEST_P(NotHelpTest, LookAlikesAreIgnored) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());

    const ProcessResult result = run_tool(dir.path(), GetParam().args);

    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, console_text("No .dds.csv files found in current directory.\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(list_names(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, NotHelpTest,
    testing::Values(NotHelpCase{"UpperCase", {"-H"}}, NotHelpCase{"SingleDashLong", {"-help"}},
                    NotHelpCase{"WithValue", {"--help=1"}}, NotHelpCase{"Padded", {" -h"}},
                    NotHelpCase{"NoArguments", {}}, NotHelpCase{"TrailingOptionWord", {"-o"}},
                    NotHelpCase{"UnknownOption", {"-x", "5"}}),
    [](const testing::TestParamInfo<NotHelpCase>& info) { return std::string(info.param.name); });

// An option word takes the next argument as its value whatever it looks like: "-o" followed
// by a layout name writes to that name, and the layout named afterwards is the one converted.
TEST(Cli, OptionValueIsNeverThePathArgument) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(write_file(dir.file("in.dds.csv"), layout_text(8, kTriangle)));

    const ProcessResult result = run_tool(dir.path(), {"-o", "target.dds.csv", "in.dds.csv"});

    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    std::string bytes;
    ASSERT_TRUE(read_file_bytes(dir.file("target.dds.csv"), &bytes));
    DecodedPng png;
    std::string error;
    ASSERT_TRUE(decode_png(bytes, &png, &error)) << error;
    EXPECT_EQ(png.width, 8u);
    EXPECT_FALSE(path_exists(dir.file("in.dds.png")));
}

// Of several layout arguments the last one is converted.
TEST(Cli, LastLayoutArgumentWins) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(write_file(dir.file("first.dds.csv"), layout_text(8, kTriangle)));
    ASSERT_TRUE(write_file(dir.file("second.dds.csv"), layout_text(16, kTriangle)));

    const ProcessResult result = run_tool(dir.path(), {"first.dds.csv", "second.dds.csv"});

    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line("second.dds.csv", "second.dds.png", 16, 1));
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(path_exists(dir.file("first.dds.png")));
    EXPECT_TRUE(path_exists(dir.file("second.dds.png")));
}

}  // namespace
}  // namespace ostrel::test
