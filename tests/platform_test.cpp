// The platform layer's file identity against real files, folders and links: the check that
// keeps a failed write's cleanup to the file that the tool itself created. And its working
// memory: large blocks in large pages, every block usable and given back.
#include "platform/platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "platform/sanitizers.h"
#include "platform/working_memory.h"
#include "support/memory_map.h"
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

// Sizes on both sides of the size from which blocks are mapped on their own, and one that is
// not a whole number of large pages: each block holds what is written to every byte of it.
TEST(WorkingMemory, EveryBlockHoldsItsContents) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{4000}, (std::size_t{1} << 20) - 1,
                                   std::size_t{1} << 20, (std::size_t{5} << 20) + 12345}) {
        WorkingVector<std::uint8_t> block(size);
        for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 7);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) {
            wrong += block[i] != static_cast<std::uint8_t>(i * 7) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << size;
        WorkingVector<std::uint8_t> grown = block;
        grown.resize(size * 2, 9);
        EXPECT_EQ(grown[size - 1], block[size - 1]) << size;
        EXPECT_EQ(grown[size * 2 - 1], 9) << size;
    }
}

// More than any address space holds: std::bad_alloc, which the tool reports as out of memory.
TEST(WorkingMemory, RefusesWhatCannotBeHad) {
    if (kSanitizedAllocator) {
        GTEST_SKIP() << "the sanitizers' allocators end the program instead";
    }
    EXPECT_THROW(allocate_working_memory(SIZE_MAX / 8), std::bad_alloc);
    EXPECT_THROW(WorkingVector<double>(SIZE_MAX / 64), std::bad_alloc);
}

// On Linux a large block is a mapping of its own that starts on a large page's boundary, may
// take large pages, and is gone once freed.
TEST(WorkingMemory, LargeBlocksAreMappedInLargePages) {
#if defined(__linux__)
    if (kSanitizedAllocator) {
        GTEST_SKIP() << "under the sanitizers every block comes from operator new";
    }
    const std::size_t size = (std::size_t{3} << 20) + 100;
    void* block = allocate_working_memory(size);
    ASSERT_NE(block, nullptr);
    const Mapping mapping = mapping_of(block);
    EXPECT_TRUE(mapping.found);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u);
    if (large_pages_offered()) {
        EXPECT_TRUE(mapping.large_pages);
    }
    free_working_memory(block, size);
    EXPECT_FALSE(mapping_of(block).found);
#else
    GTEST_SKIP() << "large pages are asked for on Linux only";
#endif
}

}  // namespace
}  // namespace ostrel::test
