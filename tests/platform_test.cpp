// The platform layer's file identity against real files, folders and links: the check that
// keeps a failed write's cleanup to the file that the tool itself created.
#include "platform/platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_for_writing(const std::string& path) { return File(std::fopen(path.c_str(), "wb")); }

// Makes link a symbolic link to target; false when this system makes none here.
bool make_symlink(const std::string& target, const std::string& link) {
#ifdef _WIN32
    // libstdc++ has no create_symlink for Windows, so the system is asked directly. Windows
    // makes links for an unprivileged user only in developer mode; Wine reports success
    // without making one, which the attributes show.
    CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesA(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    return symlink(target.c_str(), link.c_str()) == 0;
#endif
}

TEST(Platform, OpenedFileIsRegularAndNamedDirectly) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("out.png");
    const File file = open_for_writing(path);
    ASSERT_TRUE(file);

    EXPECT_EQ(regular_file_size(file.get()), 0);
    EXPECT_TRUE(path_names_stream_directly(path.c_str(), file.get()));
}

struct OtherPathCase {
    const char* name;
    const char* path;  // relative to the temp folder; the stream writes "out.png" there
    bool make_file;    // a file at path
    bool make_folder;  // a folder at path
};

class PlatformOtherPathTest : public testing::TestWithParam<OtherPathCase> {};

// A path that names something other than the open stream is never taken for it.
TEST_P(PlatformOtherPathTest, NotNamedDirectly) {
    const OtherPathCase& c = GetParam();
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const File file = open_for_writing(dir.file("out.png"));
    ASSERT_TRUE(file);
    const std::string other = dir.file(c.path);
    if (c.make_file) {
        ASSERT_TRUE(write_file(other, "other"));
    }
    if (c.make_folder) {
        ASSERT_TRUE(std::filesystem::create_directory(other));
    }

    EXPECT_FALSE(path_names_stream_directly(other.c_str(), file.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformOtherPathTest,
    testing::Values(OtherPathCase{"AnotherFile", "other.png", true, false},
                    OtherPathCase{"Folder", "folder", false, true},
                    OtherPathCase{"Missing", "missing.png", false, false}),
    [](const testing::TestParamInfo<OtherPathCase>& info) {
        return std::string(info.param.name);
    });

// A symbolic link to the very file the stream writes is still not the file itself: removing
// the path would remove the link, which the tool did not make.
TEST(Platform, FileReachedThroughLinkIsNotNamedDirectly) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string target = dir.file("target.png");
    const std::string link = dir.file("link.png");
    const File file = open_for_writing(target);
    ASSERT_TRUE(file);
    if (!make_symlink("target.png", link)) {
        GTEST_SKIP() << "this system makes no symbolic link here (Wine only pretends to; "
                        "Windows needs developer mode)";
    }

    EXPECT_FALSE(path_names_stream_directly(link.c_str(), file.get()));
    EXPECT_TRUE(path_names_stream_directly(target.c_str(), file.get()));
}

}  // namespace
}  // namespace ostrel::test
