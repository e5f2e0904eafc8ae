// Running the built ostrel_wireframe and preparing the files it reads; ToolTest, the fixture of
// the end-to-end tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/png_read.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace ostrel::test {

// The built binary under test, as an absolute path.
std::string tool_path();

// Text as the tool's text-mode streams deliver it: on Windows the C runtime turns each "\n"
// into "\r\n" on standard output and standard error; elsewhere the text is unchanged. PNG
// bytes on standard output are binary and never pass through this.
std::string console_text(const std::string& text);

// What the C runtime says when a folder is opened as a file: EISDIR on POSIX systems, while
// Windows refuses the open with EACCES.
#ifdef _WIN32
constexpr const char* kFolderOpenMessage = "Permission denied";
#else
constexpr const char* kFolderOpenMessage = "Is a directory";
#endif

// Runs the tool in working_directory with args.
ProcessResult run_tool(const std::string& working_directory, std::vector<std::string> args);

// Runs the tool with every process option (limits, hooks) given by the caller.
ProcessResult run_tool(ProcessOptions options);

// One corner line of a layout: "u,v,lod".
struct Corner {
    double u = 0.0;
    double v = 0.0;
    int lod = 0;
};

// One triangle over the top-left half of the texture: corners (0, 0), (1, 0) and (0, 1).
inline const std::vector<Corner> kTriangle = {{0.0, 0.0, 0}, {1.0, 0.0, 0}, {0.0, 1.0, 0}};

// A layout file's text: a header line, the size line, one line per corner.
std::string layout_text(int texture_size, const std::vector<Corner>& corners);

// Triangles at pseudo-random corners (a fixed 64-bit LCG): drawn one pixel wide they make an
// image that compresses poorly, so its PNG size grows with the triangle count.
std::string noisy_layout(int texture_size, int triangles);

// A file's bytes, or "" when it cannot be read.
std::string file_contents(const std::string& path);

// Creates or replaces a file with exactly these bytes; false on failure.
bool write_file(const std::string& path, const std::string& bytes);

// Creates the folders that lead to path, read as UTF-8 on every platform (libstdc++ on
// Windows would read a narrow path in another code page than the C library does); false on
// failure.
bool make_parent_folders(const std::string& path);

// True when something (file, folder, link, even a dangling one) exists at path.
bool path_exists(const std::string& path);

// The names in a folder, without "." and "..".
std::set<std::string> list_names(const std::string& folder);

// The report line for one converted file, arrow as UTF-8 bytes, newline included, as
// console_text delivers it.
std::string report_line(const std::string& input, const std::string& output, int size,
                        int triangles);
// The same line as the tool means it, before any line-end translation.
std::string report_text(const std::string& input, const std::string& output, int size,
                        int triangles);

// Reads and decodes the PNG file at path.
testing::AssertionResult decode_png_file(const std::string& path, DecodedPng* png);

// The tool's output format: size × size, 8-bit RGBA, not interlaced, and no chunk besides one
// IHDR first, IDAT chunks, and one IEND last.
testing::AssertionResult is_plain_rgba_png(const DecodedPng& png, std::uint32_t size);

// A test that runs the tool in a fresh temporary folder of its own, removed with everything in
// it when the test ends. Use it with TEST_F, or ToolTestWithParam<T> with TEST_P:
//
//   TEST_F(ToolTest, DrawsTheTriangle) {
//       ASSERT_TRUE(write("t.dds.csv", layout_text(4, kTriangle)));
//       const ProcessResult result = run({"t.dds.csv"});
//       ASSERT_EQ(result.exit_status, 0) << describe(result);
//       DecodedPng image;
//       ASSERT_TRUE(png("t.dds.png", &image));
//       EXPECT_EQ(names(), (std::set<std::string>{"t.dds.csv", "t.dds.png"}));
//   }
//
// When the folder cannot be made, SetUp fails the test and its body does not run. Names below
// are relative to the folder and may hold further folders ("sub/t.dds.csv"). The helpers are
// public so that a function outside the test body can take the test (const ToolTest&).
class ToolTest : public testing::Test {
protected:
    void SetUp() override;

public:
    // The folder's path, with forward slashes on every platform.
    const std::string& dir() const { return dir_.path(); }

    // dir() + "/" + name.
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Creates or replaces the file `name` with exactly these bytes, making the folders that
    // lead to it; fails, naming the file, when it cannot.
    testing::AssertionResult write(const std::string& name, const std::string& bytes) const;

    // The bytes of the file `name`, or "" when it cannot be read.
    std::string read(const std::string& name) const { return file_contents(file(name)); }

    // Runs the tool in the folder with args.
    ProcessResult run(std::vector<std::string> args) const;

    // Runs the tool with every process option (limits, hooks, where standard output goes); an
    // empty options.working_directory means the folder. (Not an overload of run, so that
    // run({}) stays a run without arguments.)
    ProcessResult run_with(ProcessOptions options) const;

    // Reads and decodes the PNG file `name` into *image.
    testing::AssertionResult png(const std::string& name, DecodedPng* image) const;

    // The names in the folder, or in its subfolder `folder`, without "." and "..".
    std::set<std::string> names(const std::string& folder = "") const;

private:
    TempDir dir_;
};

// ToolTest for TEST_P: GetParam() gives the case.
template <typename Param>
class ToolTestWithParam : public ToolTest, public testing::WithParamInterface<Param> {};

}  // namespace ostrel::test
