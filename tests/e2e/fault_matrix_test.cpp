// The fault matrix: one table of everything that can go wrong with one file of a run, each case
// run in directory mode beside a good layout. Every case must say what went wrong on standard
// error, print no report line for the failed file, leave no partial output, still convert the
// good file, and end with status 0.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// A layout whose PNG at -w 0 is far beyond the output stream's buffer, so that a failing write
// shows inside libpng, and one whose PNG at the default width is above the 1000-byte file size
// limit but fits the buffer, so that the failure shows only when the stream is flushed.
[[maybe_unused]] std::string large_layout() { return noisy_layout(512, 2000); }
[[maybe_unused]] std::string medium_layout() { return noisy_layout(128, 30); }

// Three million corners: 48 MB of vertices, all at one point. (Windows runs none of the cases.)
[[maybe_unused]] std::string three_million_corners() {
    std::string text = "h\n8\n";
    text.reserve(text.size() + 12 * 1000 * 1000);
    for (int i = 0; i < 3 * 1000 * 1000; ++i) text += "0,0\n";
    return text;
}

struct FaultCase {
    const char* name;
    // Prepares the failing file (and what makes it fail) in the folder; false on failure.
    std::function<bool(const TempDir&)> prepare;
    std::vector<std::string> options;
    std::string message;                 // all of standard error
    std::set<std::string> bad_names;     // what the folder holds besides good.dds.*
    std::size_t file_size_limit = 0;     // RLIMIT_FSIZE, with SIGXFSZ ignored; 0: none
    std::size_t address_space_mib = 0;   // RLIMIT_AS; 0: none
    bool good_converts = true;           // false when the fault hits every file alike
};

#ifndef _WIN32
bool link_to(const std::string& target, const std::string& link) {
    return symlink(target.c_str(), link.c_str()) == 0;
}
#endif

class FaultMatrixTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrixTest, ReportedNothingLostRunGoesOn) {
#ifdef _WIN32
    GTEST_SKIP() << "needs symbolic links to /dev/full, file-size and address-space limits";
#else
    const FaultCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (c.address_space_mib != 0) {
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    }
#endif
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(write_file(dir.file("good.dds.csv"), layout_text(8, kTriangle)));
    ASSERT_TRUE(c.prepare(dir));

    ProcessOptions options;
    options.working_directory = dir.path();
    options.args = c.options;
    if (c.file_size_limit != 0) {
        options.file_size_limit = c.file_size_limit;
        options.ignore_sigxfsz = true;
    }
    if (c.address_space_mib != 0) {
        const rlim_t bytes = static_cast<rlim_t>(c.address_space_mib) << 20;
        options.before_exec = [bytes] {
            const rlimit limit{bytes, bytes};
            return setrlimit(RLIMIT_AS, &limit) == 0;
        };
    }
    const ProcessResult result = run_tool(options);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, c.message) << describe(result);
    std::set<std::string> expected = c.bad_names;
    expected.insert("good.dds.csv");
    const bool named_output =
        std::find(c.options.begin(), c.options.end(), "-o") != c.options.end();
    if (c.good_converts) {
        EXPECT_EQ(result.out,
                  named_output ? "" : report_line("good.dds.csv", "good.dds.png", 8, 1));
        if (!named_output) {
            expected.insert("good.dds.png");
            DecodedPng png;
            ASSERT_TRUE(decode_png_file(dir.file("good.dds.png"), &png));
            EXPECT_TRUE(is_plain_rgba_png(png, 8));
        }
    } else {
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(list_names(dir.path()), expected);
#endif
}

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrixTest,
    testing::Values(
        // Every file's output goes to a folder that does not exist: each says so.
        FaultCase{"OutputFolderMissing",
                  [](const TempDir& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle));
                  },
                  {"-o", "missing/out.png"},
                  "missing/out.png: No such file or directory\n"
                  "missing/out.png: No such file or directory\n",
                  {"bad.dds.csv"}, 0, 0, false},
        FaultCase{"OutputPathIsAFolder",
                  [](const TempDir& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             make_parent_folders(d.file("bad.dds.png/x"));
                  },
                  {}, "bad.dds.png: Is a directory\n", {"bad.dds.csv", "bad.dds.png"}},
        // The disk fills part-way: inside libpng, then the half-written file is removed.
        FaultCase{"DiskFillsInsideLibpng",
                  [](const TempDir& d) {
                      return write_file(d.file("bad.dds.csv"), large_layout());
                  },
                  {"-w", "0"}, "libpng error: Write Error\n", {"bad.dds.csv"}, 1000},
        // The image fits the stream's buffer: the write fails only when it is flushed.
        FaultCase{"DiskFullShowsAtFlush",
                  [](const TempDir& d) {
                      return write_file(d.file("bad.dds.csv"), medium_layout());
                  },
                  {}, "bad.dds.png: File too large\n", {"bad.dds.csv"}, 1000},
        // /dev/full reached through a link named like the output: only the link could be
        // removed, and it is kept.
        FaultCase{"FullDeviceThroughLink",
                  [](const TempDir& d) {
                      return write_file(d.file("bad.dds.csv"), large_layout()) &&
                             link_to("/dev/full", d.file("bad.dds.png"));
                  },
                  {"-w", "0"}, "libpng error: Write Error\n", {"bad.dds.csv", "bad.dds.png"}},
        FaultCase{"FullDeviceShowsOnlyAtClose",
                  [](const TempDir& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             link_to("/dev/full", d.file("bad.dds.png"));
                  },
                  {}, "bad.dds.png: No space left on device\n", {"bad.dds.csv", "bad.dds.png"}},
        // -o naming a link to /dev/full: every file fails alike.
        FaultCase{"NamedFullDevice",
                  [](const TempDir& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             link_to("/dev/full", d.file("full.png"));
                  },
                  {"-o", "full.png"},
                  "full.png: No space left on device\nfull.png: No space left on device\n",
                  {"bad.dds.csv", "full.png"}, 0, 0, false},
        FaultCase{"LayoutIsAFolder",
                  [](const TempDir& d) { return make_parent_folders(d.file("x.dds.csv/y")); },
                  {}, "x.dds.csv: Is a directory\n", {"x.dds.csv"}},
        // Listed, then gone when it is opened: a link whose target has been removed.
        FaultCase{"LayoutGoneBeforeOpening",
                  [](const TempDir& d) { return link_to("removed.csv", d.file("gone.dds.csv")); },
                  {}, "gone.dds.csv: No such file or directory\n", {"gone.dds.csv"}},
        // 40 MiB of address space cannot hold 48 MB of vertices.
        FaultCase{"VertexListDoesNotFit",
                  [](const TempDir& d) {
                      return write_file(d.file("many.dds.csv"), three_million_corners());
                  },
                  {}, "many.dds.csv: Cannot allocate memory\n", {"many.dds.csv"}, 0, 40},
        // 58 MiB holds the vertices (about 52 MiB with the program) but not the drawing's
        // sorting of a million triangles (about 63 MiB in all).
        FaultCase{"DrawingDoesNotFit",
                  [](const TempDir& d) {
                      return write_file(d.file("many.dds.csv"), three_million_corners());
                  },
                  {}, "many.dds.csv: Cannot allocate memory\n", {"many.dds.csv"}, 0, 58}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The stream buffer is what separates the two disk-full cases above; make sure their layouts
// still fall on either side of it, so that each case tests what it says.
TEST(FaultMatrixLayouts, StraddleTheStreamBuffer) {
    const auto png_size = [](const std::string& layout, const char* width) {
        const TempDir dir;
        if (dir.path().empty() || !write_file(dir.file("probe.dds.csv"), layout)) return 0ul;
        return static_cast<unsigned long>(
            run_tool(dir.path(), {"-w", width, "-o", "-", "probe.dds.csv"}).out.size());
    };
    struct stat info {};
    ASSERT_EQ(stat("/tmp", &info), 0);
    const auto buffer = static_cast<unsigned long>(info.st_blksize);
    EXPECT_LT(png_size(medium_layout(), "1"), buffer);
    EXPECT_GT(png_size(medium_layout(), "1"), 1000ul);
    EXPECT_GT(png_size(large_layout(), "0"), 4 * buffer);
}
#else
// Windows has no /dev/full, no file-size limit and no address-space limit for a child.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FaultMatrixTest);
#endif

}  // namespace
}  // namespace ostrel::test
