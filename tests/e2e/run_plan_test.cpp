// The run planned from names before anything is read or written: inputs whose images would meet
// an earlier input's image, an input, or a name read as a layout are refused; an input named
// twice is converted once; directory mode goes in the order of the names' bytes; and all of it
// is the same at every -j. Signals and failing writes leave no temporary file behind.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// Every regular file under folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file()) continue;
        const std::string path = it->path().generic_string();
        std::string bytes;
        read_file_bytes(path, &bytes);
        files[path.substr(folder.size() + 1)] = bytes;
    }
    return files;
}

std::string report(const std::string& input, const std::string& output) {
    return report_text(input, output, 8, 1);
}

struct PlanCase {
    const char* name;
    // Created first: each a layout of one triangle at size 8; a name ending in "/" is a folder.
    std::vector<std::string> files;
    std::vector<std::string> args;  // after "-j N"
    std::string out;
    std::string err;
    int status;
    // Every regular file afterwards, besides those created first (which keep their bytes).
    std::set<std::string> images;
    bool posix_only = false;  // names that are no valid UTF-8, which Windows cannot hold
};

class RunPlanTest : public ToolTestWithParam<PlanCase> {
protected:
    // Prepares the case in its own subfolder, runs it at -j jobs, and checks what it did.
    ProcessResult run_at(const std::string& jobs, std::map<std::string, std::string>* files) {
        const PlanCase& c = GetParam();
        const std::string folder = "j" + jobs;
        const std::string layout = layout_text(8, kTriangle);
        std::map<std::string, std::string> prepared;
        for (const std::string& name : c.files) {
            if (name.back() == '/') {
                EXPECT_TRUE(std::filesystem::create_directories(file(folder + "/" + name)));
            } else {
                EXPECT_TRUE(write(folder + "/" + name, layout));
                prepared[name] = layout;
            }
        }
        ProcessOptions options;
        options.working_directory = file(folder);
        options.args = {"-j", jobs};
        options.args.insert(options.args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = run_with(options);
        *files = snapshot(file(folder));
        std::set<std::string> images;
        for (const auto& [name, bytes] : *files) {
            const auto input = prepared.find(name);
            if (input != prepared.end()) {
                EXPECT_EQ(bytes, input->second) << name << " was overwritten";
                continue;
            }
            images.insert(name);
            DecodedPng image;
            std::string error;
            EXPECT_TRUE(decode_png(bytes, &image, &error)) << name << ": " << error;
        }
        EXPECT_EQ(images, c.images) << "-j " << jobs;
        return result;
    }
};

TEST_P(RunPlanTest, SameOutcomeAtEveryJobCount) {
    const PlanCase& c = GetParam();
#ifdef _WIN32
    if (c.posix_only) GTEST_SKIP() << "file names that are no valid UTF-8";
#endif
    std::map<std::string, std::string> one_files, four_files;
    const ProcessResult one = run_at("1", &one_files);
    const ProcessResult four = run_at("4", &four_files);

    ASSERT_TRUE(one.exited && four.exited) << describe(one) << describe(four);
    EXPECT_EQ(one.exit_status, c.status) << describe(one);
    EXPECT_EQ(one.out, console_text(c.out));
    EXPECT_EQ(one.err, console_text(c.err));
    EXPECT_EQ(four.exit_status, one.exit_status) << describe(four);
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(four.err, one.err);
    EXPECT_EQ(four_files, one_files);
}

INSTANTIATE_TEST_SUITE_P(
    RunPlan, RunPlanTest,
    testing::Values(
        // Two names that derive the same image: the later input is refused before it is read.
        PlanCase{"EqualDerivedNames",
                 {"b.dds.png.dds.csv", "b.dds.csv.dds.png"},
                 {"b.dds.png.dds.csv", "b.dds.csv.dds.png"},
                 report("b.dds.png.dds.csv", "b.dds.png.dds.png"),
                 "b.dds.csv.dds.png: its image b.dds.png.dds.png would overwrite the image of "
                 "b.dds.png.dds.csv\n",
                 2, {"b.dds.png.dds.png"}},
        // In the folder the order is that of the names' bytes: ".dds.csv.dds.png" comes first.
        PlanCase{"EqualDerivedNamesInTheFolder",
                 {"b.dds.png.dds.csv", "b.dds.csv.dds.png"},
                 {},
                 report("b.dds.csv.dds.png", "b.dds.png.dds.png"),
                 "b.dds.png.dds.csv: its image b.dds.png.dds.png would overwrite the image of "
                 "b.dds.csv.dds.png\n",
                 2, {"b.dds.png.dds.png"}},
        // A layout named like another layout's image: that image would overwrite an input.
        PlanCase{"LayoutNamedLikeAnothersImage",
                 {"g.dds.csv.dds.csv", "g.dds.csv.dds.png"},
                 {},
                 report("g.dds.csv.dds.png", "g.dds.png.dds.png"),
                 "g.dds.csv.dds.csv: its image g.dds.csv.dds.png would overwrite the input "
                 "g.dds.csv.dds.png\n",
                 2, {"g.dds.png.dds.png"}},
        PlanCase{"LayoutNamedLikeAnothersTile",
                 {"g.dds.csv.dds.csv", "g.dds.csv.1001.dds.png"},
                 {"-udim"},
                 report("g.dds.csv.1001.dds.png", "g.1001.dds.png.1001.dds.png"),
                 "g.dds.csv.dds.csv: its image g.dds.csv.1001.dds.png would overwrite the input "
                 "g.dds.csv.1001.dds.png\n",
                 2, {"g.1001.dds.png.1001.dds.png"}},
        // An image whose own name holds .dds.csv would be read as a layout by the next run.
        PlanCase{"ImageNamedLikeALayout",
                 {"g.dds.csv", "g.dds.csv.dds.csv"},
                 {},
                 report("g.dds.csv", "g.dds.png"),
                 "g.dds.csv.dds.csv: its image g.dds.csv.dds.png would be read as a layout\n",
                 2, {"g.dds.png"}},
        // -o naming a layout, or the input itself, is refused in named mode before anything
        // is converted.
        PlanCase{"OutputNamesALayout",
                 {"a.dds.csv", "b.dds.csv"},
                 {"-o", "a.dds.csv", "b.dds.csv"},
                 "",
                 "a.dds.csv: not used as the -o file: a name that contains .dds.csv would be "
                 "read as a layout\n",
                 2, {}},
        PlanCase{"OutputNamesTheInput",
                 {"b.dds.csv"},
                 {"-o", "./b.dds.csv", "b.dds.csv"},
                 "",
                 "./b.dds.csv: not used as the -o file: a name that contains .dds.csv would be "
                 "read as a layout\n",
                 2, {}},
        PlanCase{"OneOutputFileForTwoLayouts",
                 {"a.dds.csv", "b.dds.csv"},
                 {"-o", "out.png", "a.dds.csv", "b.dds.csv"},
                 "",
                 "out.png: -o names one file, but 2 inputs are converted (-o DIR/ writes each "
                 "into a folder)\n",
                 2, {}},
        // An input named twice, under any spelling, is converted once, with a note.
        PlanCase{"InputNamedTwice",
                 {"a.dds.csv"},
                 {"a.dds.csv", "./a.dds.csv", "a.dds.csv"},
                 report("a.dds.csv", "a.dds.png"),
                 "./a.dds.csv: named more than once, converted once\n"
                 "a.dds.csv: named more than once, converted once\n",
                 0, {"a.dds.png"}},
        // No count of workers, however large, aborts: the inputs convert in the order given.
        PlanCase{"HugeJobCount",
                 {"a.dds.csv", "b.dds.csv", "c.dds.csv"},
                 {"-j", "2147483647", "c.dds.csv", "a.dds.csv", "b.dds.csv"},
                 report("c.dds.csv", "c.dds.png") + report("a.dds.csv", "a.dds.png") +
                     report("b.dds.csv", "b.dds.png"),
                 "", 0, {"a.dds.png", "b.dds.png", "c.dds.png"}},
        // Directory mode reports in the order of the names' bytes, whatever the listing's.
        PlanCase{"FolderInByteOrder",
                 {"a.dds.csv", "\xC3\xA9.dds.csv", "Z.dds.csv", "_.dds.csv", "1.dds.csv",
                  "-.dds.csv"},
                 {},
                 report("-.dds.csv", "-.dds.png") + report("1.dds.csv", "1.dds.png") +
                     report("Z.dds.csv", "Z.dds.png") + report("_.dds.csv", "_.dds.png") +
                     report("a.dds.csv", "a.dds.png") +
                     report("\xC3\xA9.dds.csv", "\xC3\xA9.dds.png"),
                 "", 0,
                 {"-.dds.png", "1.dds.png", "Z.dds.png", "_.dds.png", "a.dds.png",
                  "\xC3\xA9.dds.png"}},
        // C1 controls (as bytes or as U+0085) and the line and paragraph separators are
        // escaped wherever a name is said.
        PlanCase{"LineBreakingNamesEscaped",
                 {"c\xC2\x85.dds.csv", "e\xE2\x80\xA8.dds.csv", "f\x85.dds.csv",
                  "g\xE2\x80\xA9.dds.csv"},
                 {"c\xC2\x85.dds.csv", "e\xE2\x80\xA8.dds.csv", "f\x85.dds.csv",
                  "g\xE2\x80\xA9.dds.csv", "c\xC2\x85.dds.csv"},
                 report("c\\u0085.dds.csv", "c\\u0085.dds.png") +
                     report("e\\u2028.dds.csv", "e\\u2028.dds.png") +
                     report("f\\x85.dds.csv", "f\\x85.dds.png") +
                     report("g\\u2029.dds.csv", "g\\u2029.dds.png"),
                 "c\\u0085.dds.csv: named more than once, converted once\n", 0,
                 {"c\xC2\x85.dds.png", "e\xE2\x80\xA8.dds.png", "f\x85.dds.png",
                  "g\xE2\x80\xA9.dds.png"},
                 true},
        // Tiles reserve their whole family: a second layout whose tiles would land in the same
        // folder under the same names is refused, whatever tiles either holds.
        PlanCase{"TileFamilyRefused",
                 {"x/w.dds.csv", "y/w.dds.csv", "out/"},
                 {"-udim", "-o", "out/", "x/w.dds.csv", "y/w.dds.csv"},
                 report("x/w.dds.csv", "out/w.1001.dds.png"),
                 "y/w.dds.csv: its image out/w.1001.dds.png would overwrite the image of "
                 "x/w.dds.csv\n",
                 2, {"out/w.1001.dds.png"}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// The names in folder that a temporary file of the tool would have: ".<8 characters>.tmp".
std::vector<std::string> temporary_files(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : list_names(folder)) {
        if (name.size() == 13 && name[0] == '.' && name.substr(9) == ".tmp") found.push_back(name);
    }
    return found;
}
#endif

using RunPlan = ToolTest;

// SIGTERM while many workers write: every temporary file of every worker is removed, and each
// image there is whole.
TEST_F(RunPlan, SignalMidRunLeavesNoTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "needs POSIX signals";
#else
    for (int i = 0; i < 24; ++i) {
        std::string name = std::to_string(i);
        name += ".dds.csv";
        ASSERT_TRUE(write(name, noisy_layout(64, 400)));
    }
    ProcessOptions options;
    options.args = {"-j", "100", "-ss", "4", "-size", "2048"};
    const std::string folder = dir();
    options.signal_when = [folder] { return !temporary_files(folder).empty(); };
    options.signal_number = SIGTERM;

    const ProcessResult result = run_with(options);

    // Ended by the signal, or by the status it leaves (the handler removes and re-raises).
    EXPECT_TRUE(!result.exited || result.exit_status != 0) << describe(result);
    EXPECT_EQ(temporary_files(dir()), std::vector<std::string>{});
    for (const std::string& name : names()) {
        if (name.find(".dds.png") == std::string::npos) continue;
        DecodedPng image;
        EXPECT_TRUE(png(name, &image)) << name;
    }
#endif
}

#ifndef _WIN32
// Opens each folder of a relative path in turn from an open folder, so that no path the
// system sees is longer than one name: the whole path may exceed what the test's own absolute
// paths may hold. Returns the innermost folder's descriptor, or -1.
int open_nested(int from, const std::vector<std::string>& folders, bool create) {
    int fd = dup(from);
    for (const std::string& name : folders) {
        if (create) mkdirat(fd, name.c_str(), 0755);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

std::string read_at(int folder, const std::string& name) {
    const int fd = openat(folder, name.c_str(), O_RDONLY);
    if (fd < 0) return "";
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    close(fd);
    return bytes;
}

std::vector<std::string> names_at(int folder) {
    std::vector<std::string> names;
    const int fd = dup(folder);
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Removes what open_nested made, innermost first.
void remove_nested(int from, const std::vector<std::string>& folders) {
    for (std::size_t depth = folders.size(); depth > 0; --depth) {
        const std::vector<std::string> path(folders.begin(), folders.begin() + depth);
        const int fd = open_nested(from, path, false);
        if (fd < 0) continue;
        for (const std::string& name : names_at(fd)) unlinkat(fd, name.c_str(), 0);
        close(fd);
        const std::vector<std::string> parent(folders.begin(), folders.begin() + depth - 1);
        const int up = open_nested(from, parent, false);
        if (up >= 0) {
            unlinkat(up, folders[depth - 1].c_str(), AT_REMOVEDIR);
            close(up);
        }
    }
}
#endif

// A target path of about 4090 bytes whose write fails under a file-size limit: the previous
// image stays whole and no temporary file remains beside it.
TEST_F(RunPlan, LongTargetUnderFileSizeLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit and POSIX path lengths";
#else
    std::vector<std::string> folders;
    std::string relative;
    for (int i = 0; i < 20; ++i) {
        folders.push_back(std::string(200, static_cast<char>('a' + i)));
        relative += folders.back() + "/";
    }
    const std::string image_name = std::string(4090 - relative.size() - 4, 'z') + ".png";
    const std::string target = relative + image_name;
    ASSERT_EQ(target.size(), 4090u);
    const int root = open(dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(root, 0);
    const int folder = open_nested(root, folders, true);
    ASSERT_GE(folder, 0);
    ASSERT_TRUE(write("small.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("large.dds.csv", noisy_layout(512, 2000)));

    const ProcessResult first = run({"-o", target, "small.dds.csv"});
    ASSERT_EQ(first.exit_status, 0) << describe(first);
    const std::string previous = read_at(folder, image_name);
    DecodedPng image;
    std::string error;
    ASSERT_TRUE(decode_png(previous, &image, &error)) << error;

    ProcessOptions options;
    options.args = {"-w", "0", "-o", target, "large.dds.csv"};
    options.file_size_limit = 1000;
    const ProcessResult limited = run_with(options);

    EXPECT_EQ(limited.exit_status, 2) << describe(limited);
    EXPECT_EQ(limited.out, "");
    EXPECT_EQ(limited.err, target + ": File too large\n");
    EXPECT_EQ(read_at(folder, image_name), previous);
    EXPECT_EQ(names_at(folder), std::vector<std::string>{image_name});
    close(folder);
    remove_nested(root, folders);
    close(root);
#endif
}

}  // namespace
}  // namespace ostrel::test
