// Outputs appear whole or not at all: an existing target keeps its content until the new image
// replaces it in one rename, whatever happens meanwhile (a kill, a second run writing the same
// file), keeps its permission bits, and stays reachable through the link that named it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// The PNG that the tool writes for a layout with these arguments, from standard output.
std::string image_of(const std::string& layout, std::vector<std::string> args) {
    const TempDir dir;
    if (dir.path().empty() || !write_file(dir.file("probe.dds.csv"), layout)) return "";
    args.insert(args.end(), {"-o", "-", "probe.dds.csv"});
    return run_tool(dir.path(), args).out;
}

using AtomicOutput = ToolTest;

// Two runs write one -o file at the same time, again and again: whichever rename comes last
// wins, and the file is always one whole image, never a mix or a torn one.
TEST_F(AtomicOutput, ConcurrentRunsOntoOneOutput) {
    const std::string first = noisy_layout(256, 3000);
    const std::string second = layout_text(256, kTriangle);
    ASSERT_TRUE(write("first.dds.csv", first));
    ASSERT_TRUE(write("second.dds.csv", second));
    const std::string first_png = image_of(first, {});
    const std::string second_png = image_of(second, {});
    ASSERT_FALSE(first_png.empty());
    ASSERT_NE(first_png, second_png);

    for (int round = 0; round < 8; ++round) {
        ProcessResult a, b;
        std::thread other([&] { a = run({"-o", "out.png", "first.dds.csv"}); });
        b = run({"-o", "out.png", "second.dds.csv"});
        other.join();
        ASSERT_EQ(a.exit_status, 0) << describe(a);
        ASSERT_EQ(b.exit_status, 0) << describe(b);
        ASSERT_EQ(a.err + b.err, "");
        const std::string out = read("out.png");
        ASSERT_TRUE(out == first_png || out == second_png) << "round " << round << ": "
                                                            << out.size() << " bytes";
    }
    EXPECT_EQ(names(),
              (std::set<std::string>{"first.dds.csv", "second.dds.csv", "out.png"}));
}

// SIGTERM or SIGINT while the image is being written: the target keeps its previous content
// and no temporary file is left.
class KilledMidWriteTest : public ToolTestWithParam<int> {};

TEST_P(KilledMidWriteTest, LeavesThePreviousContent) {
#ifdef _WIN32
    GTEST_SKIP() << "needs signals sent to a child";
#else
    const int signal_number = GetParam();
    // A large drawing takes seconds; its temporary file appears as soon as libpng starts.
    ASSERT_TRUE(write("big.dds.csv", noisy_layout(12000, 20000)));
    ASSERT_TRUE(write("big.dds.png", "previous"));
    const std::string folder = dir();
    ProcessOptions options;
    options.args = {"-ss", "4", "big.dds.csv"};
    options.signal_when = [folder] { return list_names(folder).size() > 2; };
    options.signal_number = signal_number;
    const ProcessResult result = run_with(options);

    ASSERT_FALSE(result.exited) << describe(result);
    EXPECT_EQ(result.signal_number, signal_number);
    EXPECT_EQ(read("big.dds.png"), "previous");
    EXPECT_EQ(names(), (std::set<std::string>{"big.dds.csv", "big.dds.png"}));
#endif
}

INSTANTIATE_TEST_SUITE_P(AtomicOutput, KilledMidWriteTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

// An existing target keeps its permission bits; a new one gets those of a new file.
TEST_F(AtomicOutput, PermissionsOfTheTargetAreKept) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits";
#else
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("kept.png", "old"));
    ASSERT_EQ(chmod(file("kept.png").c_str(), 0640), 0);

    ASSERT_EQ(run({"-o", "kept.png", "wing.dds.csv"}).exit_status, 0);
    ASSERT_EQ(run({"-o", "new.png", "wing.dds.csv"}).exit_status, 0);

    struct stat info {};
    ASSERT_EQ(stat(file("kept.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(file("new.png").c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
    DecodedPng image;
    EXPECT_TRUE(png("kept.png", &image));
#endif
}

// -o naming a symbolic link, directly or through another link: the image replaces the final
// target, and the links stay links.
TEST_F(AtomicOutput, LinkStaysAndItsTargetIsReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links";
#else
    ASSERT_TRUE(write("wing.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(make_parent_folders(file("art/final.png")));
    ASSERT_TRUE(write("art/final.png", "old"));
    ASSERT_EQ(symlink("art/final.png", file("middle.png").c_str()), 0);
    ASSERT_EQ(symlink("middle.png", file("out.png").c_str()), 0);

    const ProcessResult result = run({"-o", "out.png", "wing.dds.csv"});

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    struct stat info {};
    ASSERT_EQ(lstat(file("out.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(lstat(file("middle.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read("art/final.png"), image_of(layout_text(8, kTriangle), {}));
    EXPECT_EQ(names("art"), std::set<std::string>{"final.png"});
#endif
}

}  // namespace
}  // namespace ostrel::test
