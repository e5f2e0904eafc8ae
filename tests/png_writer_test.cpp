// The PNG encoder and the output stage in process, against real files, folders and links:
// exact bytes back through libpng's reader, and every failure described and cleaned up.
#include "write/png_encoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/png_block.h"
#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// A 3 × 2 block with every kind of pixel: transparent, opaque, and partial alpha whose colour
// must survive unscaled (straight alpha).
const std::vector<std::uint8_t> kBlock = {
    10, 20, 30, 40,   255, 255, 255, 255,  0,   0,   0,   0,
    1,  2,  3,  4,    0,   255, 255, 128,  200, 100, 50,  255};

TEST(PngWriter, RoundTripsExactBytes) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("block.png");

    std::string err;
    const bool written = write_png_image(kBlock.data(), 3, 2, path, &err);

    EXPECT_TRUE(written) << err;
    DecodedPng png;
    ASSERT_TRUE(decode_png_file(path, &png));
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, 6);
    EXPECT_EQ(png.interlace, 0);
    EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(png.pixels, kBlock);
    EXPECT_EQ(png.at(0, 0), (Rgba{10, 20, 30, 40}));
}

// Replacing an existing, longer file leaves only the new image.
TEST(PngWriter, TruncatesExistingFile) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("block.png");
    ASSERT_TRUE(write_file(path, std::string(50000, '\xff')));

    std::string err;
    ASSERT_TRUE(write_png_image(kBlock.data(), 3, 2, path, &err)) << err;

    DecodedPng png;
    ASSERT_TRUE(decode_png_file(path, &png));
    EXPECT_EQ(png.pixels, kBlock);
}

// "-" writes to standard output; fd 1 is pointed at a file for the duration. On Windows the
// file is opened in text mode, so the image comes back whole only if the writer switches
// standard output to binary.
TEST(PngWriter, StandardOutput) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("stdout.png");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    // dup2 gives the new descriptor on POSIX systems and 0 on Windows; -1 is failure on both.
    ASSERT_NE(dup2(file, STDOUT_FILENO), -1);

    std::string err;
    const bool written = write_png_image(kBlock.data(), 3, 2, "-", &err);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);

    EXPECT_TRUE(written);
    DecodedPng png;
    ASSERT_TRUE(decode_png_file(path, &png));
    EXPECT_EQ(png.pixels, kBlock);
}

struct CreateFailCase {
    const char* name;
    const char* relative;  // inside the temp folder
    const char* folder;    // created first, when not empty
    const char* reason;
};

class PngWriterCreateTest : public testing::TestWithParam<CreateFailCase> {};

TEST_P(PngWriterCreateTest, ReportsPathAndReason) {
    const CreateFailCase& c = GetParam();
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    if (*c.folder != '\0') {
        ASSERT_TRUE(std::filesystem::create_directory(dir.file(c.folder)));
    }
    const std::string path = dir.file(c.relative);

    std::string err;
    const bool written = write_png_image(kBlock.data(), 3, 2, path, &err);

    EXPECT_FALSE(written);
    EXPECT_EQ(err, path + ": " + c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    PngWriter, PngWriterCreateTest,
    testing::Values(
        CreateFailCase{"MissingFolder", "missing/out.png", "", "No such file or directory"},
        CreateFailCase{"FolderInTheWay", "out.png", "out.png", kFolderOpenMessage}),
    [](const testing::TestParamInfo<CreateFailCase>& info) {
        return std::string(info.param.name);
    });

struct RefusedSizeCase {
    const char* name;
    int width;
    int height;
};

class PngWriterRefusedSizeTest : public testing::TestWithParam<RefusedSizeCase> {};

// libpng refuses the header: its own error message, a false result, and the file it was about
// to fill removed. No row is read, so a small pixel block is enough.
TEST_P(PngWriterRefusedSizeTest, LibpngErrorAndNoFile) {
    const RefusedSizeCase& c = GetParam();
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("refused.png");

    std::string err;
    testing::internal::CaptureStderr();  // libpng's own warnings
    const bool written = write_png_image(kBlock.data(), c.width, c.height, path, &err);
    testing::internal::GetCapturedStderr();

    EXPECT_FALSE(written);
    EXPECT_EQ(err, path + ": libpng error: Invalid IHDR data");
    EXPECT_FALSE(path_exists(path));
    EXPECT_TRUE(list_names(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    PngWriter, PngWriterRefusedSizeTest,
    testing::Values(RefusedSizeCase{"ZeroWidth", 0, 2}, RefusedSizeCase{"ZeroHeight", 3, 0},
                    RefusedSizeCase{"NegativeWidth", -3, 2},
                    RefusedSizeCase{"BeyondUserLimit", 1000001, 1}),
    [](const testing::TestParamInfo<RefusedSizeCase>& info) {
        return std::string(info.param.name);
    });

// A full device behind a symbolic link: the failure shows only when the small image is
// flushed; it is reported with the path given, and neither the link nor the device goes.
TEST(PngWriter, FullDeviceThroughLink) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full, a device on which every write fails; Windows has none";
#else
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string link = dir.file("full.png");
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);

    std::string err;
    const bool written = write_png_image(kBlock.data(), 3, 2, link, &err);

    EXPECT_FALSE(written);
    EXPECT_EQ(err, link + ": No space left on device");
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
#endif
}

}  // namespace
}  // namespace ostrel::test
