// Converting on several cores gives what converting one layout at a time gives: the same files,
// the same bytes on standard output and standard error, the same status; and a layout that runs
// out of memory beside others is converted again alone.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// Every regular file in the folder with its bytes; other entries by name alone.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : list_names(folder)) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(folder + "/" + name, error);
        std::string bytes;
        files[name] = std::filesystem::is_regular_file(status) &&
                              read_file_bytes(folder + "/" + name, &bytes)
                          ? bytes
                          : "<not a file>";
    }
    return files;
}

// stem, number and suffix, as one name.
std::string numbered(const char* stem, int number, const char* suffix) {
    std::string name = stem;
    name += std::to_string(number);
    name += suffix;
    return name;
}

// Removes whatever a run added to the folder.
void restore(const std::string& folder, const std::set<std::string>& before) {
    for (const std::string& name : list_names(folder)) {
        if (before.count(name) == 0) std::filesystem::remove(folder + "/" + name);
    }
}

// Good layouts of several sizes, and one broken layout of each kind the README lists.
bool prepare_mixed_folder(const ToolTest& dir) {
    bool ok = true;
    for (int i = 0; i < 12; ++i) {
        ok = ok && write_file(dir.file(numbered("good", i, ".dds.csv")),
                              noisy_layout(16 + 24 * (i % 4), 5 + 13 * i));
    }
    ok = ok && make_parent_folders(dir.file("folder.dds.csv/inside"));            // not a file
    ok = ok && write_file(dir.file("few.dds.csv"), "h\n8\n0,0\n1,1\n");            // no triangle
    ok = ok && write_file(dir.file("zero.dds.csv"), layout_text(0, kTriangle));    // size refused
    ok = ok && write_file(dir.file("huge.dds.csv"), layout_text(20000, kTriangle));
    ok = ok && write_file(dir.file("blocked.dds.csv"), layout_text(8, kTriangle)) &&
         make_parent_folders(dir.file("blocked.dds.png/inside"));                 // output a folder
    ok = ok && write_file(dir.file("empty.dds.csv"), "");
#ifndef _WIN32
    ok = ok && symlink("nowhere.csv", dir.file("gone.dds.csv").c_str()) == 0;     // gone
    ok = ok && mkfifo(dir.file("pipe.dds.csv").c_str(), 0644) == 0;              // a FIFO
#endif
    return ok;
}

struct ParallelCase {
    const char* name;
    std::vector<std::string> options;
};

class ParallelTest : public ToolTestWithParam<ParallelCase> {};

TEST_P(ParallelTest, SameAsOneAtATime) {
    ASSERT_TRUE(prepare_mixed_folder(*this));
    const std::set<std::string> before = names();
    std::vector<std::string> one = GetParam().options, four = GetParam().options;
    one.insert(one.end(), {"-j", "1"});
    four.insert(four.end(), {"-j", "4"});

    const ProcessResult serial = run(one);
    const auto serial_files = snapshot(dir());
    restore(dir(), before);
    const ProcessResult parallel = run(four);
    const auto parallel_files = snapshot(dir());

    ASSERT_TRUE(serial.exited && parallel.exited) << describe(parallel);
    EXPECT_EQ(serial.exit_status, 2) << describe(serial);
    EXPECT_EQ(parallel.exit_status, serial.exit_status) << describe(parallel);
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, serial.err);
    EXPECT_EQ(parallel_files, serial_files);
    EXPECT_NE(serial.err.find("few.dds.csv: no triangle to draw"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Parallel, ParallelTest,
    testing::Values(ParallelCase{"DerivedNames", {"-ss", "2", "-stats"}},
                    ParallelCase{"StandardOutput", {"-o", "-", "-stats"}},
                    // -o DIR/: every image under its derived name in that folder.
                    ParallelCase{"IntoAFolder", {"-o", "./", "-fill", "808080"}},
                    ParallelCase{"Tiles", {"-udim", "-ss", "4", "-w", "2"}}),
    [](const testing::TestParamInfo<ParallelCase>& info) { return std::string(info.param.name); });

using Parallel = ToolTest;

// A list of paths converts like a folder: in the order given, several at once.
TEST_F(Parallel, ListOfPathsInOrder) {
    std::vector<std::string> args = {"-j", "3"};
    std::string expected;
    for (const int i : {5, 1, 4, 2, 3, 0}) {
        const std::string name = numbered("p", i, ".dds.csv");
        ASSERT_TRUE(write(name, noisy_layout(16 + 40 * i, 50)));
        args.push_back(name);
        expected += report_line(name, numbered("p", i, ".dds.png"), 16 + 40 * i, 50);
    }
    const ProcessResult result = run(args);
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

// Two layouts that each fit the address space alone but not both at once: the one that runs
// out of memory beside the other is converted again alone, and nothing is reported of it
// (only the note on each layout's left-over corners, once).
TEST_F(Parallel, OutOfMemoryBesideOthersIsRetriedAlone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#elif defined(_WIN32)
    GTEST_SKIP() << "needs an address-space limit (RLIMIT_AS) on the child";
#else
    // Two million corners, 32 MB of vertices each, at one point.
    std::string big = "h\n64\n";
    big.reserve(8 * 1000 * 1000 + 8);
    for (int i = 0; i < 2 * 1000 * 1000; ++i) big += "0,0\n";
    ASSERT_TRUE(write("a.dds.csv", big));
    ASSERT_TRUE(write("b.dds.csv", big));

    ProcessOptions options;
    options.args = {"-j", "2", "a.dds.csv", "b.dds.csv"};
    // One conversion alone needs about 58 MiB of address space here (the mesh importer's
    // library is mapped in), two at once 32 MB more for the second one's corners.
    options.before_exec = [] {
        constexpr rlim_t kAddressSpace = rlim_t{66} << 20;
        const rlimit limit{kAddressSpace, kAddressSpace};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    };
    const ProcessResult result = run_with(options);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    // 2,000,000 corners make 666,666 triangles and two left over.
    EXPECT_EQ(result.err, "a.dds.csv: 2 corner lines after the last triangle were left over\n"
                          "b.dds.csv: 2 corner lines after the last triangle were left over\n");
    EXPECT_EQ(result.out, report_line("a.dds.csv", "a.dds.png", 64, 666666) +
                              report_line("b.dds.csv", "b.dds.png", 64, 666666));
    DecodedPng image;
    EXPECT_TRUE(png("b.dds.png", &image));
#endif
}

}  // namespace
}  // namespace ostrel::test
