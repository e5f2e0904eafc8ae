// Directory mode end to end: which entries are converted, where the images go, the notice,
// and a folder that cannot be listed.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

const std::vector<Corner> kTwoTriangles = {{0.0, 0.0, 0}, {1.0, 0.0, 0}, {0.0, 1.0, 0},
                                           {1.0, 1.0, 0}, {1.0, 0.0, 0}, {0.0, 1.0, 0}};

constexpr const char* kNotice = "No .dds.csv files found in current directory.\n";

// The lines of a text, as a set: directory order is the file system's.
std::multiset<std::string> lines_of(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line + "\n");
    return lines;
}

using Directory = ToolTest;

// Every entry whose name contains ".dds.csv" is converted, whatever comes after it, a UTF-8
// name as listed; other names, upper-case look-alikes included, are left alone. The
// look-alike's name differs from the others by more than case, as Windows file systems
// ignore case.
TEST_F(Directory, ConvertsEveryMatchingEntry) {
    ASSERT_TRUE(write("a.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("b.dds.csv", layout_text(16, kTwoTriangles)));
    ASSERT_TRUE(write("c.dds.csv.bak", layout_text(4, kTriangle)));
    ASSERT_TRUE(write("\xC3\xBC.dds.csv", layout_text(4, kTriangle)));
    ASSERT_TRUE(write("E.DDS.CSV", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("notes.txt", "keep me\n"));
    ASSERT_TRUE(write("d.dds.cs", layout_text(8, kTriangle)));

    const ProcessResult result = run({});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(lines_of(result.out), (std::multiset<std::string>{
                                        report_line("a.dds.csv", "a.dds.png", 8, 1),
                                        report_line("b.dds.csv", "b.dds.png", 16, 2),
                                        report_line("c.dds.csv.bak", "c.dds.png.bak", 4, 1),
                                        report_line("\xC3\xBC.dds.csv", "\xC3\xBC.dds.png", 4,
                                                    1)}));
    EXPECT_EQ(names(),
              (std::set<std::string>{"a.dds.csv", "b.dds.csv", "c.dds.csv.bak", "\xC3\xBC.dds.csv",
                                     "E.DDS.CSV", "notes.txt", "d.dds.cs", "a.dds.png",
                                     "b.dds.png", "c.dds.png.bak", "\xC3\xBC.dds.png"}));
    for (const auto& [name, size] : {std::pair{"a.dds.png", 8u}, {"b.dds.png", 16u},
                                     {"c.dds.png.bak", 4u}, {"\xC3\xBC.dds.png", 4u}}) {
        DecodedPng image;
        ASSERT_TRUE(png(name, &image));
        EXPECT_TRUE(is_plain_rgba_png(image, size)) << name;
    }
    std::string notes;
    ASSERT_TRUE(read_file_bytes(file("notes.txt"), &notes));
    EXPECT_EQ(notes, "keep me\n");
}

// With "-o -" the images follow one another on standard output with nothing between them.
TEST_F(Directory, StandardOutputBackToBack) {
    ASSERT_TRUE(write("a.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("b.dds.csv", layout_text(16, kTriangle)));

    const ProcessResult result = run({"-o", "-"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> streams;
    std::string error;
    ASSERT_TRUE(split_png_stream(result.out, &streams, &error)) << error;
    ASSERT_EQ(streams.size(), 2u);
    std::multiset<std::uint32_t> sizes;
    for (const std::string& stream : streams) {
        DecodedPng image;
        ASSERT_TRUE(decode_png(stream, &image, &error)) << error;
        EXPECT_TRUE(is_plain_rgba_png(image, image.width));
        sizes.insert(image.width);
    }
    EXPECT_EQ(sizes, (std::multiset<std::uint32_t>{8, 16}));
    EXPECT_EQ(names(), (std::set<std::string>{"a.dds.csv", "b.dds.csv"}));
}

// "-o file" names one file: a folder of two layouts would write two images there, so the run
// is refused once the listing is read, before anything is converted; with one layout the
// image goes there, with no report line.
TEST_F(Directory, NamedOutputTakesOneLayoutOnly) {
    ASSERT_TRUE(write("a.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("b.dds.csv", layout_text(16, kTriangle)));

    const ProcessResult refused = run({"-o", "out.png"});

    EXPECT_EQ(refused.exit_status, 2) << describe(refused);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, console_text("out.png: -o names one file, but 2 inputs are converted "
                                        "(-o DIR/ writes each into a folder)\n"));
    EXPECT_EQ(names(), (std::set<std::string>{"a.dds.csv", "b.dds.csv"}));

    ASSERT_TRUE(std::filesystem::remove(file("a.dds.csv")));
    const ProcessResult result = run({"-o", "out.png"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    DecodedPng image;
    ASSERT_TRUE(png("out.png", &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 16));
    EXPECT_EQ(names(), (std::set<std::string>{"b.dds.csv", "out.png"}));
}

class NoticeTest : public ToolTestWithParam<std::vector<std::string>> {};

// No entry matches: the notice, status 0, and every file left as it was.
TEST_P(NoticeTest, NoticeWhenNothingMatches) {
    for (const std::string& name : GetParam()) {
        ASSERT_TRUE(write(name, layout_text(8, kTriangle)));
    }

    const ProcessResult result = run({"-ss", "2"});

    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, console_text(kNotice));
    EXPECT_EQ(result.err, "");
    const std::set<std::string> expected(GetParam().begin(), GetParam().end());
    EXPECT_EQ(names(), expected);
}

// With the images on standard output, the notice goes to standard error, so that an empty
// folder leaves `-o - > x.png` empty.
TEST_F(Directory, NoticeStaysOutOfTheImageStream) {

    const ProcessResult result = run({"-o", "-"});

    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console_text(kNotice));
}

INSTANTIATE_TEST_SUITE_P(Directory, NoticeTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"A.DDS.CSV", "x.dds.png",
                                                                  "y.csv", "z.dds_csv"}));

// A folder whose name matches is not a regular file: said and skipped; the others still convert.
TEST_F(Directory, FolderNamedLikeLayout) {
    ASSERT_TRUE(std::filesystem::create_directory(file("sub.dds.csv")));
    ASSERT_TRUE(write("a.dds.csv", layout_text(8, kTriangle)));

    const ProcessResult result = run({});

    ASSERT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.err, console_text("sub.dds.csv: not a regular file\n"));
    EXPECT_EQ(result.out, report_line("a.dds.csv", "a.dds.png", 8, 1));
    EXPECT_FALSE(path_exists(file("sub.dds.png")));
    EXPECT_TRUE(path_exists(file("a.dds.png")));
}

// An entry whose derived name begins with "-" gets its report line like any other, in the
// order of the names' bytes ("-" sorts before the letters).
TEST_F(Directory, LeadingDashNameReported) {
    ASSERT_TRUE(write("-wing.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kTriangle)));

    const ProcessResult result = run({});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, report_line("-wing.dds.csv", "-wing.dds.png", 8, 1) +
                              report_line("wing.dds.csv", "wing.dds.png", 8, 1));
    DecodedPng image;
    ASSERT_TRUE(png("-wing.dds.png", &image));
    EXPECT_TRUE(is_plain_rgba_png(image, 8));
}

// The current folder cannot be listed: "<its path>: <reason>" and status 1. The folder has search
// but no read permission, and the child drops root (which would read it anyway) after
// entering it.
TEST_F(Directory, UnlistableFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a folder that can be entered but not listed, and a child started "
                    "under another user; the Windows harness has neither";
#else
    constexpr uid_t kNobody = 65534;
    // The parent must be enterable by the unprivileged child too.
    ASSERT_EQ(chmod(dir().c_str(), 0711), 0);
    const std::string locked = file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(locked + "/a.dds.csv", layout_text(8, kTriangle)));
    ASSERT_EQ(chmod(locked.c_str(), 0111), 0);

    ProcessOptions options;
    options.working_directory = locked;
    options.before_exec = [] {
        return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
    };
    const ProcessResult result = run_with(options);

    ASSERT_TRUE(result.exited) << describe(result);
    if (result.exit_status == 127 && result.err.find("before_exec") != std::string::npos) {
        GTEST_SKIP() << "cannot drop privileges here: " << result.err;
    }
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, locked + ": Permission denied\n");
    ASSERT_EQ(chmod(locked.c_str(), 0700), 0);
    EXPECT_EQ(list_names(locked), std::set<std::string>{"a.dds.csv"});
#endif
}

}  // namespace
}  // namespace ostrel::test
