// Failures end to end in single-file mode, and those the fault matrix does not hold: each is
// reported once on standard error, leaves no output and no report line behind, and the run goes
// on with status 0.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

struct MissingCase {
    const char* name;
    std::string argument;
    const char* folder;  // created first when not empty
    std::string message;
};

class MissingLayoutTest : public ToolTestWithParam<MissingCase> {};

TEST_P(MissingLayoutTest, ReportedAndNothingWritten) {
    const MissingCase& c = GetParam();
    if (*c.folder != '\0') {
        ASSERT_TRUE(std::filesystem::create_directory(file(c.folder)));
    }
    const auto before = names();

    const ProcessResult result = run({c.argument});

    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console_text(c.message));
    EXPECT_EQ(names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MissingLayoutTest,
    testing::Values(
        MissingCase{"MissingFile", "x.dds.csv", "", "x.dds.csv: No such file or directory\n"},
        MissingCase{"MissingFolder", "no/x.dds.csv", "",
                    "no/x.dds.csv: No such file or directory\n"},
        MissingCase{"Folder", "sub.dds.csv", "sub.dds.csv",
                    std::string("sub.dds.csv: ") + kFolderOpenMessage + "\n"}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

struct CreateCase {
    const char* name;
    std::vector<std::string> options;
    const char* folder;  // created first when not empty
    std::string message;
};

class OutputCreateTest : public ToolTestWithParam<CreateCase> {};

// The output cannot be created: the system's message with the output path, and no report line
// even where the name was derived.
TEST_P(OutputCreateTest, ReportedWithoutReportLine) {
    const CreateCase& c = GetParam();
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kTriangle)));
    if (*c.folder != '\0') {
        ASSERT_TRUE(std::filesystem::create_directories(file(c.folder)));
    }
    const auto before = names();
    std::vector<std::string> args = c.options;
    args.push_back("wing.dds.csv");

    const ProcessResult result = run(args);

    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console_text(c.message));
    EXPECT_EQ(names(), before);
    if (*c.folder != '\0') {
        EXPECT_TRUE(names(c.folder).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, OutputCreateTest,
    testing::Values(
        CreateCase{"NamedInMissingFolder", {"-o", "missing/out.png"}, "",
                   "missing/out.png: No such file or directory\n"},
        // -o naming a folder writes the derived name into it: a folder in the way there.
        CreateCase{"NamedFolderHoldsAFolder", {"-o", "out"}, "out/wing.dds.png",
                   std::string("out/wing.dds.png: ") + kFolderOpenMessage + "\n"},
        CreateCase{"DerivedIsFolder", {}, "wing.dds.png",
                   std::string("wing.dds.png: ") + kFolderOpenMessage + "\n"}),
    [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    std::string size_line;
    std::vector<std::string> options;
    std::string message;  // after "bad.dds.csv: "
};

class TextureSizeTest : public ToolTestWithParam<SizeCase> {};

// Sizes outside 1 to 16384 are refused at every factor, before anything is drawn or created;
// the next file still converts.
TEST_P(TextureSizeTest, RefusedRunGoesOn) {
    const SizeCase& c = GetParam();
    const std::string bad = "u,v,lod\n" + c.size_line + "\n0,0,0\n1,0,0\n0,1,0\n";
    ASSERT_TRUE(write("bad.dds.csv", bad));
    ASSERT_TRUE(write("good.dds.csv", layout_text(4, kTriangle)));

    const ProcessResult result = run(c.options);

    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.err, console_text("bad.dds.csv: " + c.message + "\n"));
    EXPECT_EQ(result.out, report_line("good.dds.csv", "good.dds.png", 4, 1));
    EXPECT_EQ(names(),
              (std::set<std::string>{"bad.dds.csv", "good.dds.csv", "good.dds.png"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TextureSizeTest,
    testing::Values(
        // A size of 0 or less is most likely no size line at all: what stands there is said.
        SizeCase{"Zero", "0", {}, "line 2 should hold the texture size, found \"0\""},
        SizeCase{"Negative", "-5", {}, "line 2 should hold the texture size, found \"-5\""},
        SizeCase{"CornerInItsPlace", "0.1,0.2,0", {"-ss", "4"},
                 "line 2 should hold the texture size, found \"0.1,0.2,0\""},
        SizeCase{"AboveLimit", "16385", {"-ss", "2"},
                 "texture size 16385 is not supported at supersampling 2 (1 to 16384)"},
        SizeCase{"AboveLimitAtFour", "16385", {"-ss", "4"},
                 "texture size 16385 is not supported at supersampling 4 (1 to 16384)"},
        SizeCase{"FarAbove", "2000000", {},
                 "texture size 2000000 is not supported at supersampling 1 (1 to 16384)"},
        SizeCase{"BeyondInt", "99999999999", {},
                 "texture size 2147483647 is not supported at supersampling 1 (1 to 16384)"}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

using Failures = ToolTest;

// A refused size with "-o -" and "-o file": nothing reaches standard output, no file appears.
TEST_F(Failures, RefusedSizeWritesNothingAnywhere) {
    ASSERT_TRUE(write("bad.dds.csv", "h\n0\n0,0\n1,0\n0,1\n"));

    for (const char* output : {"-", "out.png"}) {
        const ProcessResult result = run({"-o", output, "bad.dds.csv"});
        EXPECT_EQ(result.exit_status, 2) << describe(result);
        EXPECT_EQ(result.out, "") << output;
        EXPECT_EQ(result.err,
                  console_text("bad.dds.csv: line 2 should hold the texture size, found \"0\"\n"));
    }
    EXPECT_EQ(names(), std::set<std::string>{"bad.dds.csv"});
}


// Under a 48 MiB address-space limit: a layout of three million corners (48 MB of vertices)
// cannot be held, so it is reported and gives up, while an 8192 texture at factor 4, whose
// 32768-pixel drawing is held one band at a time, still converts beside it. The sanitizers
// reserve far more address space than such a limit allows, so a sanitized build skips this.
TEST_F(Failures, AddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#elif defined(_WIN32)
    GTEST_SKIP() << "needs an address-space limit (RLIMIT_AS) on the child; Windows has "
                    "only job memory limits, which Wine accepts but does not enforce";
#else
    std::string many = "h\n8\n";
    many.reserve(12 * 1000 * 1000 + 8);
    for (int i = 0; i < 1000 * 1000; ++i) many += "0,0\n1,0\n0,1\n";
    ASSERT_TRUE(write("many.dds.csv", many));
    ASSERT_TRUE(write("large.dds.csv", layout_text(8192, kTriangle)));

    ProcessOptions options;
    options.args = {"-ss", "4"};
    options.before_exec = [] {
        const rlimit limit{48u << 20, 48u << 20};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    };
    const ProcessResult result = run_with(options);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.err, "many.dds.csv: Cannot allocate memory\n");
    EXPECT_EQ(result.out, report_line("large.dds.csv", "large.dds.png", 8192, 1));
    EXPECT_EQ(names(),
              (std::set<std::string>{"large.dds.csv", "large.dds.png", "many.dds.csv"}));
    std::string bytes, error;
    DecodedPng image;
    ASSERT_TRUE(read_file_bytes(file("large.dds.png"), &bytes));
    ASSERT_TRUE(decode_png(bytes, &image, &error)) << error;
    EXPECT_EQ(image.width, 8192u);
    EXPECT_EQ(image.height, 8192u);
    // The edges along the top and the left: the brush (radius 2) covers canvas rows 0 to 2 of
    // the first block row, weighing 4 + 6 + 8 of 24, so alpha is 255 · 18/24 = 191. The next
    // row and the middle of the triangle are clear.
    EXPECT_EQ(image.at(4000, 0), (Rgba{0, 255, 255, 191}));
    EXPECT_EQ(image.at(0, 4000), (Rgba{0, 255, 255, 191}));
    EXPECT_EQ(image.at(4000, 1), Rgba{});
    EXPECT_EQ(image.at(2000, 2000), Rgba{});
#endif
}

}  // namespace
}  // namespace ostrel::test
