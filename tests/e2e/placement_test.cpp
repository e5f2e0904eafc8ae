// Where the layout lands, end to end: v running up, any output size, UDIM tiles with their
// names, messages and images, and SVG documents checked against a real SVG renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "read/layout_reader.h"
#include "plan/canvas.h"
#include "support/png_read.h"
#include "support/reference_render.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// The corners of a layout file as the tool reads them.
std::vector<double> corners_of(const std::string& path) {
    Layout layout;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return {};
    std::string err;
    read_layout(file, -1, &layout, &err);
    std::fclose(file);
    return layout.uv;
}

// A layout with a small triangle in each of the given tiles (u, v at their centres).
std::string tiled_layout(int size, const std::vector<std::pair<double, double>>& centres) {
    std::vector<Corner> corners;
    for (const auto& [u, v] : centres) {
        corners.push_back({u - 0.2, v - 0.2, 0});
        corners.push_back({u + 0.2, v - 0.1, 0});
        corners.push_back({u, v + 0.2, 0});
    }
    return layout_text(size, corners);
}

using Placement = ToolTest;

// -flipv draws what the layout with every v replaced by 1.0 − v draws, byte for byte.
TEST_F(Placement, FlipMatchesFlippedCopy) {
    const std::string original = noisy_layout(64, 40);
    ASSERT_TRUE(write("up.dds.csv", original));
    const std::vector<double> uv = corners_of(file("up.dds.csv"));
    ASSERT_FALSE(uv.empty());
    std::string flipped = "h\n64\n";
    for (std::size_t i = 0; i < uv.size(); i += 2) {
        char line[80];
        std::snprintf(line, sizeof line, "%.17g,%.17g\n", uv[i], 1.0 - uv[i + 1]);
        flipped += line;
    }
    ASSERT_TRUE(write("down.dds.csv", flipped));
    for (const char* factor : {"1", "4"}) {
        const ProcessResult up =
            run({"-ss", factor, "-fill", "808080", "-flipv", "-o", "up.png", "up.dds.csv"});
        const ProcessResult down =
            run({"-ss", factor, "-fill", "808080", "-o", "down.png", "down.dds.csv"});
        ASSERT_EQ(up.exit_status, 0) << describe(up);
        ASSERT_EQ(down.exit_status, 0) << describe(down);
        EXPECT_EQ(read("up.png"), read("down.png")) << factor;
        EXPECT_NE(read("up.png").size(), 0u);
    }
}

struct SizeCase {
    const char* name;
    const char* size;
    int status;
    std::string message;  // standard error
    unsigned width, height;
};

class OutputSizeTest : public ToolTestWithParam<SizeCase> {};

// -size sets the image's size, whatever the size line says; a side outside 1 … 16384 refuses
// the layout.
TEST_P(OutputSizeTest, SizeLineNoLongerMatters) {
    const SizeCase& c = GetParam();
    ASSERT_TRUE(write("s.dds.csv", layout_text(0, kTriangle)));

    const ProcessResult result = run({"-size", c.size, "s.dds.csv"});

    EXPECT_EQ(result.exit_status, c.status) << describe(result);
    EXPECT_EQ(result.err, console_text(c.message));
    if (c.status != 0) {
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(path_exists(file("s.dds.png")));
        return;
    }
    const std::string dimensions = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(result.out, console_text("s.dds.csv \xE2\x86\x92 s.dds.png (" + dimensions +
                                       ", 1 tris)\n"));
    DecodedPng image;
    ASSERT_TRUE(png("s.dds.png", &image));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Placement, OutputSizeTest,
    testing::Values(
        SizeCase{"Square", "32", 0, "", 32, 32},
        SizeCase{"Wide", "48x16", 0, "", 48, 16},
        SizeCase{"Tall", "3X40", 0, "", 3, 40},
        SizeCase{"Zero", "0", 2,
                 "s.dds.csv: output size 0x0 is not supported (1 to 16384 a side)\n", 0, 0},
        SizeCase{"NoHeight", "8x", 2,
                 "-size 8x: read as 8x0\n"
                 "s.dds.csv: output size 8x0 is not supported (1 to 16384 a side)\n", 0, 0},
        SizeCase{"TooWide", "16385x2", 2,
                 "s.dds.csv: output size 16385x2 is not supported (1 to 16384 a side)\n", 0, 0}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

struct TileNameCase {
    const char* name;
    std::string layout;  // its file name
    std::vector<std::string> options;
    std::vector<std::string> files;  // the images, in UDIM order
    bool reported;
};

class TileNameTest : public ToolTestWithParam<TileNameCase> {};

// One image per tile, in increasing UDIM order, named as texturing tools expect.
TEST_P(TileNameTest, NamedAndReportedInOrder) {
    const TileNameCase& c = GetParam();
    ASSERT_TRUE(write(c.layout, tiled_layout(16, {{1.5, 0.5}, {0.5, -0.5}, {0.5, 0.5}})));
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "-udim");
    args.push_back(c.layout);

    const ProcessResult result = run(args);

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    std::string reports;
    for (const std::string& file : c.files) {
        reports += report_line(c.layout, file, 16, 3);
        DecodedPng image;
        EXPECT_TRUE(png(file, &image)) << file;
    }
    EXPECT_EQ(result.out, c.reported ? reports : "");
    std::set<std::string> expected(c.files.begin(), c.files.end());
    expected.insert(c.layout);
    EXPECT_EQ(names(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Placement, TileNameTest,
    testing::Values(
        TileNameCase{"Derived", "wing.dds.csv", {},
                     {"wing.1001.dds.png", "wing.1002.dds.png", "wing.1011.dds.png"}, true},
        TileNameCase{"DerivedWithSuffix", "wing.dds.csv.bak", {},
                     {"wing.1001.dds.png.bak", "wing.1002.dds.png.bak", "wing.1011.dds.png.bak"},
                     true},
        TileNameCase{"NamedWithExtension", "wing.dds.csv", {"-o", "out.png"},
                     {"out.1001.png", "out.1002.png", "out.1011.png"}, false},
        TileNameCase{"NamedWithoutExtension", "wing.dds.csv", {"-o", "out"},
                     {"out.1001", "out.1002", "out.1011"}, false}),
    [](const testing::TestParamInfo<TileNameCase>& info) { return std::string(info.param.name); });

// With -o - the tiles follow one another on standard output.
TEST_F(Placement, TilesOnStandardOutput) {
    ASSERT_TRUE(write("t.dds.csv", tiled_layout(16, {{1.5, 0.5}, {0.5, 0.5}})));
    const ProcessResult result = run({"-udim", "-o", "-", "t.dds.csv"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    std::vector<std::string> streams;
    std::string error;
    ASSERT_TRUE(split_png_stream(result.out, &streams, &error)) << error;
    EXPECT_EQ(streams.size(), 2u);
}

// Triangles beyond the tiles are counted and said before the tiles; a layout with none in a
// tile says that no triangle reaches an image, and writes nothing else.
TEST_F(Placement, TrianglesOutsideTheTiles) {
    ASSERT_TRUE(
        write("t.dds.csv", tiled_layout(16, {{12.5, 0.5}, {0.5, 0.5}, {0.5, 0.7}, {-0.5, 0.5}})));
    ASSERT_TRUE(write("none.dds.csv", tiled_layout(16, {{0.5, 1.5}})));

    const ProcessResult result = run({"-udim", "t.dds.csv", "none.dds.csv"});

    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, report_line("t.dds.csv", "t.1001.dds.png", 16, 4));
    EXPECT_EQ(result.err,
              console_text("t.dds.csv: 2 triangles lie outside UDIM tiles 1001 to 1999 and are "
                           "not drawn there\n"
                           "none.dds.csv: no triangle reaches the image\n"
                           "none.dds.csv: 1 triangles lie outside UDIM tiles 1001 to 1999 and "
                           "are not drawn there\n"));
    EXPECT_EQ(names(),
              (std::set<std::string>{"t.dds.csv", "none.dds.csv", "t.1001.dds.png"}));
}

// A triangle across four tiles shows on each, as on the wrapped texture, and an edge that lies
// exactly on a border shows on both sides; each tile is the whole layout shifted, as the
// reference draws it.
TEST_F(Placement, TrianglesAcrossTileBorders) {
    // One tile triangle in each of 1001, 1002, 1011, 1012; one across the corner they share
    // at (1, 0); and one with an edge on the border s = 1.
    std::vector<Corner> corners = {
        {0.25, 0.5, 0},  {0.5, 0.75, 0},  {0.25, 0.75, 0},   {1.5, 0.5, 0},  {1.75, 0.5, 0},
        {1.5, 0.75, 0},  {0.5, -0.5, 0},  {0.75, -0.5, 0},   {0.5, -0.25, 0}, {1.5, -0.5, 0},
        {1.75, -0.5, 0}, {1.5, -0.25, 0}, {0.75, -0.25, 0},  {1.25, -0.25, 0}, {1.0, 0.25, 0},
        {1.0, 0.25, 0},  {1.0, 0.75, 0},  {0.75, 0.75, 0},
    };
    ASSERT_TRUE(write("x.dds.csv", layout_text(32, corners)));
    const ProcessResult result = run({"-udim", "-w", "0", "x.dds.csv"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    const std::vector<double> uv = corners_of(file("x.dds.csv"));
    struct Tile {
        const char* file;
        double s, t;
    };
    const Tile tiles[] = {{"x.1001.dds.png", 0, 0},
                          {"x.1002.dds.png", 1, 0},
                          {"x.1011.dds.png", 0, -1},
                          {"x.1012.dds.png", 1, -1}};
    RenderSettings settings;
    settings.line_width = 0;
    for (const Tile& tile : tiles) {
        DecodedPng image;
        ASSERT_TRUE(png(tile.file, &image)) << tile.file;
        CanvasPlacement placement;
        placement.width = placement.height = 32;
        placement.tile_s = tile.s;
        placement.tile_t = tile.t;
        EXPECT_EQ(image.pixels, render_whole_canvas(uv, placement, settings)) << tile.file;
        // The corner (1, 0) that the crossing triangle surrounds.
        const std::uint32_t x = tile.s == 0 ? 31 : 0;
        const std::uint32_t y = tile.t == 0 ? 0 : 31;
        bool near_corner = false;
        for (std::uint32_t dy = 0; dy < 8; ++dy) {
            for (std::uint32_t dx = 0; dx < 8; ++dx) {
                const std::uint32_t px = x == 0 ? dx : x - dx, py = y == 0 ? dy : y - dy;
                near_corner = near_corner || image.at(px, py).a != 0;
            }
        }
        EXPECT_TRUE(near_corner) << tile.file;
    }
    // The border edge, s = 1 from t = 0.25 to 0.75: the last column of 1001, the first of 1002.
    DecodedPng left, right;
    ASSERT_TRUE(png("x.1001.dds.png", &left));
    ASSERT_TRUE(png("x.1002.dds.png", &right));
    EXPECT_EQ(left.at(31, 16).a, 255);
    EXPECT_EQ(right.at(0, 16).a, 255);
}

// Every new option at once, with -lod, -ss 4 and directory mode: each tile as the reference
// draws it, and a report line for each.
TEST_F(Placement, EverythingTogether) {
    std::vector<Corner> corners = {{0.1, 0.9, 0}, {0.6, 0.9, 0}, {0.1, 0.4, 0},
                                   {0.2, 0.8, 1}, {0.9, 0.8, 1}, {0.2, 0.1, 1},
                                   {1.1, 0.9, 0}, {1.6, 0.9, 0}, {1.1, 0.4, 0},
                                   {1.1, 0.9, 0}, {1.1, 0.4, 0}, {1.6, 0.9, 0}};
    ASSERT_TRUE(write("a.dds.csv", layout_text(8, corners)));
    const ProcessResult result =
        run({"-lod", "0", "-ss", "4", "-flipv", "-size", "24x16", "-udim",
                              "-fill", "#404040", "-overlap", "ff0000", "-a", "0.7", "-stats"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(names(),
              (std::set<std::string>{"a.dds.csv", "a.1001.dds.png", "a.1002.dds.png"}));
    // The LOD 0 corners, as the tool keeps them.
    std::vector<double> uv = corners_of(file("a.dds.csv"));
    std::vector<double> lod0;
    for (std::size_t i = 0; i < uv.size(); i += 6) {
        if (i / 6 == 1) continue;  // the LOD 1 triangle
        const auto first = uv.begin() + static_cast<long>(i);
        lod0.insert(lod0.end(), first, first + 6);
    }
    RenderSettings settings;
    settings.supersample = 4;
    settings.fill = true;
    settings.fill_color = 0x404040;
    settings.overlap = true;
    settings.overlap_color = 0xFF0000;
    settings.line_opacity = 0.7;
    for (const int tile : {0, 1}) {
        CanvasPlacement placement;
        placement.width = 24;
        placement.height = 16;
        placement.flip_v = true;
        placement.tile_s = tile;
        DecodedPng image;
        const std::string file = tile == 0 ? "a.1001.dds.png" : "a.1002.dds.png";
        ASSERT_TRUE(png(file, &image));
        EXPECT_EQ(image.width, 24u);
        EXPECT_EQ(image.pixels, render_whole_canvas(lod0, placement, settings)) << file;
    }
    const std::string out = result.out;
    EXPECT_NE(out.find("a.dds.csv \xE2\x86\x92 a.1001.dds.png (24x16, 3 tris)"), std::string::npos);
    EXPECT_NE(out.find("a.dds.csv 1001: 1 tris, 0 degenerate, 0 mirrored, 0 corners outside"),
              std::string::npos) << out;
    EXPECT_NE(out.find("a.dds.csv 1002: 2 tris, 0 degenerate, 1 mirrored, 0 corners outside"),
              std::string::npos) << out;
}

#ifndef _WIN32
// The path of a program on PATH, or "" when there is none.
std::string program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (path_exists(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

// Pixels with any alpha.
std::vector<bool> drawn(const DecodedPng& png) {
    std::vector<bool> mask(png.width * png.height);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) mask[y * png.width + x] = png.at(x, y).a != 0;
    }
    return mask;
}

// How many pixels drawn in `a` lie further than 2 pixels from every pixel drawn in `b`.
std::size_t strays(const std::vector<bool>& a, const std::vector<bool>& b, int width, int height) {
    std::size_t count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!a[static_cast<std::size_t>(y * width + x)]) continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy) {
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < width && ny < height &&
                           b[static_cast<std::size_t>(ny * width + nx)];
                }
            }
            count += near ? 0 : 1;
        }
    }
    return count;
}

struct SvgCase {
    const char* name;
    bool example;  // the bundled example, or a generated layout
    std::vector<std::string> options;
};

class SvgTest : public ToolTestWithParam<SvgCase> {};

// The SVG document loads as XML, and a real renderer draws it where the PNG at factor 1 draws:
// every pixel that either draws lies within 2 pixels of one that the other draws.
TEST_P(SvgTest, RendersWhereThePngDraws) {
    const SvgCase& c = GetParam();
    const std::string rsvg = program("rsvg-convert");
    const std::string python = program("python3");
    if (rsvg.empty() || python.empty()) {
        GTEST_SKIP() << "needs rsvg-convert (librsvg2-bin) and python3; "
                        "scripts/test.sh installs them";
    }
    std::string layout;
    if (c.example) {
        ASSERT_TRUE(read_file_bytes(std::string(OSTREL_EXAMPLES) + "/wing.dds.csv", &layout));
    } else {
        layout = noisy_layout(200, 60);
    }
    ASSERT_TRUE(write("l.dds.csv", layout));
    std::vector<std::string> svg_args = c.options, png_args = c.options;
    svg_args.insert(svg_args.end(), {"-svg", "l.dds.csv"});
    png_args.push_back("l.dds.csv");
    ASSERT_EQ(run(svg_args).exit_status, 0);
    ASSERT_EQ(run(png_args).exit_status, 0);
    DecodedPng image;
    ASSERT_TRUE(png("l.dds.png", &image));

    ProcessOptions xml;
    xml.working_directory = dir();
    xml.args = {"-c", "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])", "l.dds.svg"};
    const ProcessResult parsed = run_process(python, xml);
    ASSERT_EQ(parsed.exit_status, 0) << describe(parsed);

    ProcessOptions render;
    render.working_directory = dir();
    render.args = {"-w", std::to_string(image.width), "-h", std::to_string(image.height), "-o",
                   "rendered.png", "l.dds.svg"};
    const ProcessResult rendered = run_process(rsvg, render);
    ASSERT_EQ(rendered.exit_status, 0) << describe(rendered);
    DecodedPng vector;
    ASSERT_TRUE(png("rendered.png", &vector));
    ASSERT_EQ(vector.width, image.width);
    ASSERT_EQ(vector.height, image.height);

    const auto w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    const std::vector<bool> from_png = drawn(image), from_svg = drawn(vector);
    EXPECT_EQ(strays(from_png, from_svg, w, h), 0u);
    EXPECT_EQ(strays(from_svg, from_png, w, h), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Placement, SvgTest,
    testing::Values(SvgCase{"Example", true, {}},
                    SvgCase{"ExampleFilled", true, {"-fill", "808080", "-w", "2"}},
                    SvgCase{"Generated", false, {"-w", "0"}},
                    SvgCase{"GeneratedFilledWide", false, {"-fill", "ff0000", "-size", "150x90"}}),
    [](const testing::TestParamInfo<SvgCase>& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace ostrel::test
