// Directory mode over a thousand layouts, a tenth of them broken in ten different ways: every
// good one converts, every broken one gives its own message, the status says that some failed,
// and memory stays within a budget that any per-file growth would exhaust.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string numbered(const char* stem, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d", stem, i);
    return name;
}

struct Expected {
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::set<std::string> pngs;
};

// Writes broken layout number i, of kind i % 10, and records what the tool must say of it.
bool write_broken(const ToolTest& dir, int i, Expected* expected) {
    const std::string stem = numbered("broken", i);
    const std::string layout = stem + ".dds.csv";
    const std::string png = stem + ".dds.png";
    const std::vector<Corner> triangle = {{0.1, 0.1, 0}, {0.9, 0.2, 0}, {0.4, 0.8, 0}};
    const auto refused = [&](int size) {
        // A size of 0 or less is most likely no size line at all, and said as such.
        const std::string size_text = std::to_string(size);
        expected->err.push_back(console_text(
            layout + (size <= 0 ? ": line 2 should hold the texture size, found \"" + size_text +
                                      "\"\n"
                                : ": texture size " + size_text +
                                      " is not supported at supersampling 4 (1 to 16384)\n")));
        return write_file(dir.file(layout), layout_text(size, triangle));
    };
    switch (i % 10) {
    case 0:  // a folder with a layout's name
        expected->err.push_back(console_text(layout + ": not a regular file\n"));
        return make_parent_folders(dir.file(layout + "/inside"));
    case 1:  // two corners: no triangle, said without failing
        expected->err.push_back(console_text(layout + ": no triangle to draw (2 corner lines "
                                             "read)\n"));
        return write_file(dir.file(layout), layout_text(16, {{0, 0, 0}, {1, 1, 0}}));
    case 2: return refused(0);
    case 3: return refused(20000);
    case 4:  // a folder where the output goes
        expected->err.push_back(console_text(png + ": " + kFolderOpenMessage + "\n"));
        return write_file(dir.file(layout), layout_text(16, triangle)) &&
               make_parent_folders(dir.file(png + "/inside"));
    case 5:  // only corners that cannot be drawn: an empty image, reported as converted
        expected->out.push_back(report_line(layout, png, 16, 1));
        expected->err.push_back(console_text(layout + ": no triangle reaches the image\n"));
        expected->pngs.insert(png);
        return write_file(dir.file(layout), "h\n16\nnan,0\n1e300,1\n0,-inf\n");
    case 6:  // binary junk without a line end: no corners
        expected->err.push_back(console_text(layout + ": no triangle to draw (0 corner lines "
                                             "read)\n"));
        return write_file(dir.file(layout), std::string("\x01\xff\x00\x7f junk", 9));
    case 7:  // empty
        expected->err.push_back(console_text(layout + ": no triangle to draw (0 corner lines "
                                             "read)\n"));
        return write_file(dir.file(layout), "");
    case 8: {  // text after the size: the number counts, the rest is ignored, and that is said
        expected->out.push_back(report_line(layout, png, 24, 1));
        expected->err.push_back(console_text(layout + ": line 2 holds \"24 px\": the size 24 was "
                                             "read and the rest ignored (-size WxH gives "
                                             "another size)\n"));
        expected->pngs.insert(png);
        const std::string text = layout_text(24, triangle);
        const std::string corners = text.substr(text.find('\n', text.find('\n') + 1) + 1);
        return write_file(dir.file(layout), "h\n24 px\n" + corners);
    }
#ifndef _WIN32
    default:  // listed, then gone when opened
        expected->err.push_back(layout + ": No such file or directory\n");
        return symlink("nowhere.csv", dir.file(layout).c_str()) == 0;
#else
    default: return refused(-7);
#endif
    }
}

using ManyFiles = ToolTest;

TEST_F(ManyFiles, ThousandLayoutsTenthBroken) {
    Expected expected;
    for (int i = 0; i < 900; ++i) {
        const std::string stem = numbered("good", i);
        const int size = 16 + (i * 7) % 113;
        const int triangles = 1 + i % 3;
        std::vector<Corner> corners;
        for (int t = 0; t < triangles * 3; ++t) {
            corners.push_back({((i + t * 37) % 100) / 100.0, ((i * 3 + t * 53) % 100) / 100.0, 0});
        }
        ASSERT_TRUE(write(stem + ".dds.csv", layout_text(size, corners)));
        expected.out.push_back(report_line(stem + ".dds.csv", stem + ".dds.png", size, triangles));
        expected.pngs.insert(stem + ".dds.png");
    }
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(write_broken(*this, i, &expected)) << i;
    std::sort(expected.out.begin(), expected.out.end());
    std::sort(expected.err.begin(), expected.err.end());

    ProcessOptions options;
    options.args = {"-ss", "4"};
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // One conversion needs a fraction of this; anything kept from file to file would run out
    // of it long before the thousandth file.
    options.before_exec = [] {
        const rlimit limit{48u << 20, 48u << 20};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    };
#endif
    const ProcessResult result = run_with(options);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(sorted_lines(result.out), expected.out);
    EXPECT_EQ(sorted_lines(result.err), expected.err);
    const std::set<std::string> listed = names();
    for (const std::string& image : expected.pngs) {
        ASSERT_TRUE(listed.count(image) == 1) << image;
    }
    // Spot checks: the images are whole and the size asked for.
    for (const int i : {0, 449, 899}) {
        const std::string stem = numbered("good", i);
        DecodedPng image;
        ASSERT_TRUE(png(stem + ".dds.png", &image)) << stem;
        EXPECT_TRUE(is_plain_rgba_png(image, static_cast<std::uint32_t>(16 + (i * 7) % 113)));
    }
}

}  // namespace
}  // namespace ostrel::test
