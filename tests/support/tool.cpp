// Helpers around the built binary: running it, writing layouts, looking at folders, and the
// test fixture that gives each test a folder of its own to run it in.
#include "support/tool.h"

#include <dirent.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

namespace ostrel::test {

std::string tool_path() {
#ifdef _WIN32
    // Under Wine a Unix path such as /work/build/x.exe is one on the current drive; made
    // absolute while the current folder is still the build's, it keeps its drive letter once
    // the child runs elsewhere.
    static const std::string path = std::filesystem::absolute(OSTREL_BINARY).string();
    return path;
#else
    return OSTREL_BINARY;
#endif
}

std::string console_text(const std::string& text) {
#ifdef _WIN32
    std::string translated;
    for (const char c : text) {
        if (c == '\n') translated += '\r';
        translated += c;
    }
    return translated;
#else
    return text;
#endif
}

ProcessResult run_tool(const std::string& working_directory, std::vector<std::string> args) {
    ProcessOptions options;
    options.working_directory = working_directory;
    options.args = std::move(args);
    return run_process(tool_path(), options);
}

#ifndef _WIN32
namespace {

// Whether every user may reach and run the file at path: each folder on the way searchable by
// others, and the file executable by them.
bool others_may_run(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    for (std::filesystem::path folder = path.parent_path();; folder = folder.parent_path()) {
        if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
        if (folder == folder.parent_path()) return true;
    }
}

// The binary as a child that gives up its privileges before it starts it can run it: the build's
// own when every user may reach it, otherwise a copy in a folder of its own under /tmp (the
// checkout may lie in a private folder, as mktemp -d makes them), removed when the tests end.
class BinaryForAnyUser {
public:
    BinaryForAnyUser() {
        const std::filesystem::path binary = std::filesystem::absolute(tool_path());
        path_ = binary.string();
        if (others_may_run(binary)) return;
        char folder[] = "/tmp/ostrel_binary_XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        const std::filesystem::path copy = folder_ / binary.filename();
        std::error_code error;
        std::filesystem::copy_file(binary, copy, error);
        if (!error && chmod(folder, 0755) == 0 && chmod(copy.c_str(), 0755) == 0) {
            path_ = copy.string();
        }
    }
    ~BinaryForAnyUser() {
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    BinaryForAnyUser(const BinaryForAnyUser&) = delete;
    BinaryForAnyUser& operator=(const BinaryForAnyUser&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::filesystem::path folder_;
};

}  // namespace

// A hook before exec may drop the child's privileges (to nobody, say).
ProcessResult run_tool(ProcessOptions options) {
    if (!options.before_exec) return run_process(tool_path(), options);
    static const BinaryForAnyUser binary;
    return run_process(binary.path(), options);
}
#else
ProcessResult run_tool(ProcessOptions options) { return run_process(tool_path(), options); }
#endif

std::string layout_text(int texture_size, const std::vector<Corner>& corners) {
    std::string text = "u,v,lod\n" + std::to_string(texture_size) + "\n";
    for (const Corner& corner : corners) {
        char line[96];
        std::snprintf(line, sizeof line, "%.6f,%.6f,%d\n", corner.u, corner.v, corner.lod);
        text += line;
    }
    return text;
}

std::string noisy_layout(int texture_size, int triangles) {
    std::uint64_t state = 1;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 40) / static_cast<double>(1u << 24);
    };
    std::vector<Corner> corners;
    for (int i = 0; i < triangles * 3; ++i) {
        const double u = next();
        corners.push_back({u, next(), 0});
    }
    return layout_text(texture_size, corners);
}

std::string file_contents(const std::string& path) {
    std::string bytes;
    return read_file_bytes(path, &bytes) ? bytes : "";
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

bool make_parent_folders(const std::string& path) {
    const std::filesystem::path folders =
        std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folders, error);
    return !error;
}

bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::set<std::string> list_names(const std::string& folder) {
    std::set<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    return names;
}

std::string report_text(const std::string& input, const std::string& output, int size,
                        int triangles) {
    return input + " \xE2\x86\x92 " + output + " (" + std::to_string(size) + "x" +
           std::to_string(size) + ", " + std::to_string(triangles) + " tris)\n";
}

std::string report_line(const std::string& input, const std::string& output, int size,
                        int triangles) {
    return console_text(report_text(input, output, size, triangles));
}

testing::AssertionResult decode_png_file(const std::string& path, DecodedPng* png) {
    std::string bytes;
    if (!read_file_bytes(path, &bytes)) {
        return testing::AssertionFailure() << "cannot read " << path;
    }
    std::string error;
    if (!decode_png(bytes, png, &error)) {
        return testing::AssertionFailure() << path << " does not decode: " << error;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult is_plain_rgba_png(const DecodedPng& png, std::uint32_t size) {
    if (png.width != size || png.height != size) {
        return testing::AssertionFailure() << "size " << png.width << "x" << png.height
                                           << ", expected " << size << "x" << size;
    }
    if (png.bit_depth != 8 || png.color_type != 6 || png.interlace != 0) {
        return testing::AssertionFailure() << "bit depth " << png.bit_depth << ", colour type "
                                           << png.color_type << ", interlace " << png.interlace;
    }
    std::string chunks;
    for (const std::string& type : png.chunks) chunks += type + " ";
    const bool framed = png.chunks.size() >= 3 && png.chunks.front() == "IHDR" &&
                        png.chunks.back() == "IEND";
    bool only_idat_between = framed;
    for (std::size_t i = 1; framed && i + 1 < png.chunks.size(); ++i) {
        only_idat_between = only_idat_between && png.chunks[i] == "IDAT";
    }
    if (!only_idat_between) return testing::AssertionFailure() << "chunks: " << chunks;
    return testing::AssertionSuccess();
}

void ToolTest::SetUp() {
    ASSERT_FALSE(dir_.path().empty()) << "no temporary folder could be made";
}

testing::AssertionResult ToolTest::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    if (!make_parent_folders(path) || !write_file(path, bytes)) {
        return testing::AssertionFailure() << "cannot write " << path;
    }
    return testing::AssertionSuccess();
}

ProcessResult ToolTest::run(std::vector<std::string> args) const {
    return run_tool(dir(), std::move(args));
}

ProcessResult ToolTest::run_with(ProcessOptions options) const {
    if (options.working_directory.empty()) options.working_directory = dir();
    return run_tool(std::move(options));
}

testing::AssertionResult ToolTest::png(const std::string& name, DecodedPng* image) const {
    return decode_png_file(file(name), image);
}

std::set<std::string> ToolTest::names(const std::string& folder) const {
    return list_names(folder.empty() ? dir() : file(folder));
}

}  // namespace ostrel::test
