// Meshes through the real binary: each mesh image against the image of the equivalent layout
// file drawn by the same tool, the orientation of glTF and OBJ, the images' names and report
// lines, UV sets, and the failures of files the importer refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "mesh_files.h"
#include "plan/canvas.h"
#include "render/render_settings.h"
#include "support/png_block.h"
#include "support/reference_render.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// A polygon of a mesh: its material (empty: none) and its corners' (u, v) in 1/1024ths, v
// running up as OBJ stores it. Positions are (2u, 3v, u·v): 3D areas differ from UV areas.
struct Polygon {
    std::string material;
    std::vector<std::pair<int, int>> corners;
};

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The OBJ text of the polygons (every corner its own position and UV), with "usemtl" lines
// and a material library that names each material once, in order of first use.
std::string obj_text(const std::vector<Polygon>& polygons) {
    std::string obj = "mtllib mesh.mtl\n";
    std::string faces;
    std::string material = "";
    int corner = 0;
    for (const Polygon& polygon : polygons) {
        if (polygon.material != material) {
            faces += "usemtl " + polygon.material + "\n";
            material = polygon.material;
        }
        faces += "f";
        for (const auto& [u, v] : polygon.corners) {
            const double s = u / 1024.0, t = v / 1024.0;
            obj += "v " + number(2 * s) + " " + number(3 * t) + " " + number(s * t) + "\n";
            obj += "vt " + number(s) + " " + number(t) + "\n";
            ++corner;
            const std::string index = std::to_string(corner);
            faces += ' ';
            faces += index;
            faces += '/';
            faces += index;
        }
        faces += "\n";
    }
    return obj + faces;
}

std::string mtl_text(const std::vector<Polygon>& polygons) {
    std::set<std::string> named;
    std::string mtl;
    for (const Polygon& polygon : polygons) {
        if (!polygon.material.empty() && named.insert(polygon.material).second) {
            mtl += "newmtl " + polygon.material + "\n";
        }
    }
    return mtl;
}

// The layout file of the same triangles: each convex polygon fanned from its first corner,
// every corner at (u, 1 - v), the size line 2048 (a mesh's default size).
std::string equivalent_layout(const std::vector<Polygon>& polygons) {
    std::string text = "layout\n2048\n";
    for (const Polygon& polygon : polygons) {
        const auto& c = polygon.corners;
        for (std::size_t k = 1; k + 1 < c.size(); ++k) {
            for (const std::size_t i : {std::size_t{0}, k, k + 1}) {
                text += number(c[i].first / 1024.0) + "," + number(1.0 - c[i].second / 1024.0) +
                        "\n";
            }
        }
    }
    return text;
}

// Triangles and convex polygons, some mirrored, some overlapping, one beyond tile 1001.
const std::vector<Polygon> kPolygons = {
    {"Hull", {{100, 100}, {600, 120}, {300, 700}}},
    {"Hull", {{500, 500}, {900, 500}, {900, 900}, {500, 900}}},        // a quad
    {"Hull", {{200, 800}, {50, 300}, {400, 900}}},                     // mirrored
    {"Hull", {{700, 100}, {1000, 150}, {1010, 400}, {850, 450}, {680, 300}}},  // a pentagon
    {"Hull", {{1100, 100}, {1900, 200}, {1500, 900}}},                 // in tile 1002
    {"Hull", {{10, 10}, {10, 10}, {500, 10}}},                         // degenerate
};

class MeshAgainstLayout : public ToolTestWithParam<std::vector<std::string>> {};

// With -tris a mesh image is the image of the layout that lists its triangles, byte for byte,
// whatever else the options ask.
TEST_P(MeshAgainstLayout, SameBytesAsTheEquivalentLayout) {
    ASSERT_TRUE(write("ship.obj", obj_text(kPolygons)));
    ASSERT_TRUE(write("mesh.mtl", mtl_text(kPolygons)));
    ASSERT_TRUE(write("ship.dds.csv", equivalent_layout(kPolygons)));
    std::vector<std::string> args = GetParam();
    args.push_back("-tris");
    std::vector<std::string> mesh_args = args, layout_args = args;
    mesh_args.push_back("ship.obj");
    layout_args.push_back("ship.dds.csv");
    const ProcessResult mesh = run(mesh_args);
    const ProcessResult layout = run(layout_args);
    ASSERT_EQ(mesh.exit_status, 0) << describe(mesh);
    ASSERT_EQ(layout.exit_status, 0) << describe(layout);
    bool udim = false, svg = false;
    for (const std::string& arg : args) {
        udim = udim || arg == "-udim";
        svg = svg || arg == "-svg";
    }
    const std::string ending = svg ? "svg" : "png";
    std::vector<std::pair<std::string, std::string>> pairs;
    if (udim) {
        for (const char* tile : {"1001", "1002"}) {
            pairs.push_back({std::string("ship.") + tile + ".uv." + ending,
                             std::string("ship.") + tile + ".dds." + ending});
        }
    } else {
        pairs.push_back({"ship.uv." + ending, "ship.dds." + ending});
    }
    for (const auto& [mesh_image, layout_image] : pairs) {
        const std::string bytes = read(mesh_image);
        ASSERT_FALSE(bytes.empty()) << mesh_image << "\n" << describe(mesh);
        EXPECT_TRUE(bytes == read(layout_image)) << mesh_image << " differs from " << layout_image;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, MeshAgainstLayout,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-ss", "4", "-w", "3"},
                    std::vector<std::string>{"-fill", "808080", "-fa", "0.3", "-overlap",
                                             "ff0000"},
                    std::vector<std::string>{"-flipv", "-ss", "2"},
                    std::vector<std::string>{"-size", "300x200", "-px", "2", "-c", "ff8800",
                                             "-a", "0.5"},
                    std::vector<std::string>{"-udim", "-size", "256"},
                    std::vector<std::string>{"-svg", "-fill", "00ff00"}));

// The triangles of the polygons as the tool splits convex ones (a fan from the first corner),
// each corner at (u, 1 - v), and for each triangle the edges that are the polygon's own:
// AB only for the first triangle of the fan, BC always, CA only for the last.
void fanned(const std::vector<Polygon>& polygons, std::vector<double>* uv,
            std::vector<std::uint8_t>* authored) {
    for (const Polygon& polygon : polygons) {
        const auto& c = polygon.corners;
        for (std::size_t k = 1; k + 1 < c.size(); ++k) {
            for (const std::size_t i : {std::size_t{0}, k, k + 1}) {
                uv->push_back(c[i].first / 1024.0);
                uv->push_back(1.0 - c[i].second / 1024.0);
            }
            authored->push_back(static_cast<std::uint8_t>((k == 1 ? kEdgeDrawn : 0) |
                                                          kEdgeDrawn << 1 |
                                                          (k + 2 == c.size() ? kEdgeDrawn << 2 : 0)));
        }
    }
}

// Without -tris a polygon shows the edges it was authored with, not its triangulation's
// diagonals: the image is the whole-canvas reference's drawing of those edges alone; -border
// colours the authored edges on the outline of each island and nothing else.
TEST_F(ToolTest, PolygonsShowTheirAuthoredEdges) {
    ASSERT_TRUE(write("ship.obj", obj_text(kPolygons)));
    ASSERT_TRUE(write("mesh.mtl", mtl_text(kPolygons)));
    std::vector<double> uv;
    std::vector<std::uint8_t> authored;
    fanned(kPolygons, &uv, &authored);
    CanvasPlacement placement;
    placement.width = placement.height = 256;
    RenderSettings settings;
    settings.supersample = 2;
    settings.line_width = 2;
    settings.fill = true;
    settings.fill_color = 0x808080;
    TriangleLooks looks;
    looks.edges = authored.data();
    const ProcessResult plain =
        run({"-size", "256", "-ss", "2", "-w", "2", "-fill", "808080", "ship.obj"});
    ASSERT_EQ(plain.exit_status, 0) << describe(plain);
    DecodedPng image;
    ASSERT_TRUE(png("ship.uv.png", &image));
    EXPECT_TRUE(image.pixels == render_whole_canvas(uv, placement, settings, looks));
    // With -border every polygon here is an island of its own (no two share an edge), so all
    // of its authored edges are border edges.
    std::vector<std::uint8_t> bordered = authored;
    for (std::uint8_t& edges : bordered) edges = static_cast<std::uint8_t>(edges | edges << 3);
    looks.edges = bordered.data();
    settings.border = true;
    settings.border_color = 0xFF0000;
    const ProcessResult border = run({"-size", "256", "-ss", "2", "-w", "2", "-fill", "808080",
                                      "-border", "ff0000", "-o", "b.png", "ship.obj"});
    ASSERT_EQ(border.exit_status, 0) << describe(border);
    ASSERT_TRUE(png("b.png", &image));
    EXPECT_TRUE(image.pixels == render_whole_canvas(uv, placement, settings, looks));
}

// -stretch fills each face by its area distortion against the image's totals: here the UV
// areas are 1/8, 1/8 and 1/32 (sum 9/32), the 3D areas 1/2, 2 and 0 (sum 2.5). The first
// face has r = 2.22 (clamped: red), the second r = 0.556, x = log2 r = -0.848, R = G =
// floor(255 (1 + x)) = 38; the third has no 3D area: grey.
TEST_F(ToolTest, StretchColoursFacesByAreaDistortion) {
    ASSERT_TRUE(write("s.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\nv 2 0 0\nv 0 2 0\n"
                               "v 0 0 0\nv 0 0 0\nv 0 0 0\n"
                               "vt 0 0\nvt 0.5 0\nvt 0 0.5\nvt 0.5 0.5\nvt 1 0.5\nvt 0.5 1\n"
                               "vt 0.625 0.125\nvt 0.875 0.125\nvt 0.625 0.375\n"
                               "f 1/1 2/2 3/3\nf 4/4 5/5 6/6\nf 7/7 8/8 9/9\n"));
    const std::vector<double> uv = {0, 1, 0.5, 1, 0, 0.5,   0.5, 0.5, 1, 0.5, 0.5, 0,
                                    0.625, 0.875, 0.875, 0.875, 0.625, 0.625};
    const std::vector<std::uint32_t> colours = {0xFF0000, 0x2626FF, 0x808080};
    CanvasPlacement placement;
    placement.width = placement.height = 128;
    RenderSettings settings;
    settings.supersample = 2;
    settings.fill = true;
    settings.fill_opacity = 0.75;
    TriangleLooks looks;
    looks.face_colors = colours.data();
    const ProcessResult result =
        run({"-size", "128", "-ss", "2", "-fa", "0.75", "-stretch", "s.obj"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    DecodedPng image;
    ASSERT_TRUE(png("s.uv.png", &image));
    EXPECT_TRUE(image.pixels == render_whole_canvas(uv, placement, settings, looks));
    // One face colour at a time: -stretch with -fill or -islands is refused before anything.
    for (const char* other : {"-fill", "-islands"}) {
        std::vector<std::string> args = {"-stretch", other};
        if (std::string(other) == "-fill") args.push_back("808080");
        args.push_back("s.obj");
        const ProcessResult refused = run(args);
        EXPECT_EQ(refused.exit_status, 2) << describe(refused);
        EXPECT_EQ(refused.err, console_text(std::string("-stretch: contradicts ") + other +
                                            " (faces take one colour or the other)\n"));
    }
}

// -under auto draws a mesh's image over its material's texture (found from the mesh's folder),
// at the texture's size when -size does not give one; a material without a texture, or whose
// file is missing, draws the lines alone and says so.
TEST_F(ToolTest, UnderAutoTakesTheMaterialsTexture) {
    ASSERT_TRUE(write("ship.obj", "mtllib ship.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.25\n"
                                  "vt 0.75 0.25\nvt 0.25 0.75\nusemtl Hull\nf 1/1 2/2 3/3\n"
                                  "usemtl Deck\nf 1/3 2/2 3/1\nusemtl Mast\nf 1/1 2/3 3/2\n"));
    ASSERT_TRUE(write("ship.mtl", "newmtl Hull\nmap_Kd tex/hull.png\nnewmtl Deck\n"
                                  "newmtl Mast\nmap_Kd gone.png\n"));
    // An opaque texture of one colour, 96 × 64: the composite of each pixel is
    // floor((c_w a_w + c_t (255 - a_w)) / 255 + 0.5), alpha 255.
    const int width = 96, height = 64;
    const std::uint8_t texel[4] = {200, 100, 50, 255};
    std::vector<std::uint8_t> texture;
    for (int i = 0; i < width * height; ++i) texture.insert(texture.end(), texel, texel + 4);
    ASSERT_TRUE(make_parent_folders(file("tex/hull.png")));
    std::string err;
    ASSERT_TRUE(write_png_image(texture.data(), width, height, file("tex/hull.png"), &err)) << err;
    const ProcessResult result = run({"-ss", "2", "-under", "auto", "ship.obj"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_NE(result.err.find("ship.obj Deck: no texture found for -under auto (its material "
                              "names none)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("ship.obj Mast: no texture found for -under auto (gone.png)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("ship.obj Hull \xE2\x86\x92 ship.Hull.uv.png (96x64, 1 tris)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("ship.obj Deck \xE2\x86\x92 ship.Deck.uv.png (2048x2048, 1 tris)"),
              std::string::npos)
        << result.out;
    // The same lines alone: Hull's triangle by itself, at the texture's size.
    ASSERT_TRUE(write("hull_only.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.25\n"
                                       "vt 0.75 0.25\nvt 0.25 0.75\nf 1/1 2/2 3/3\n"));
    const ProcessResult alone =
        run({"-ss", "2", "-size", "96x64", "-o", "lines.png", "hull_only.obj"});
    ASSERT_EQ(alone.exit_status, 0) << describe(alone);
    DecodedPng over, wire;
    ASSERT_TRUE(png("ship.Hull.uv.png", &over));
    ASSERT_TRUE(png("lines.png", &wire));
    ASSERT_EQ(over.pixels.size(), wire.pixels.size());
    std::vector<std::uint8_t> expected(wire.pixels.size());
    for (std::size_t i = 0; i < wire.pixels.size(); i += 4) {
        const unsigned a = wire.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            expected[i + c] = static_cast<std::uint8_t>(
                (wire.pixels[i + c] * a + texel[c] * (255 - a) + 127) / 255);
        }
        expected[i + 3] = 255;
    }
    EXPECT_TRUE(over.pixels == expected);
}

// glTF stores v from the top, OBJ from the bottom: the same triangles give the same image.
TEST_F(ToolTest, GltfAndObjLineUpWithTheTexture) {
    GltfMesh quad;
    quad.name = "Quad";
    quad.positions = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    quad.uv_sets = {{0.125f, 0.75f, 0.75f, 0.75f, 0.75f, 0.5f, 0.125f, 0.5f}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(write("quad.gltf", gltf_document({quad}, {}, {{"Q", 0}})));
    ASSERT_TRUE(write("quad.obj",
                      "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
                      "vt 0.125 0.25\nvt 0.75 0.25\nvt 0.75 0.5\nvt 0.125 0.5\n"
                      "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"));
    // Where t = 1 - v puts the quad: rows 1024 to 1536 of 2048 (v 0.25 to 0.5 from the bottom).
    ASSERT_TRUE(write("quad.dds.csv", "h\n2048\n0.125,0.75\n0.75,0.75\n0.75,0.5\n"
                                      "0.125,0.75\n0.75,0.5\n0.125,0.5\n"));
    for (const char* name : {"quad.gltf", "quad.dds.csv"}) {
        const ProcessResult result = run({name});
        ASSERT_EQ(result.exit_status, 0) << describe(result);
    }
    const std::string layout = read("quad.dds.png");
    ASSERT_FALSE(layout.empty());
    EXPECT_TRUE(read("quad.uv.png") == layout);
    std::remove(file("quad.uv.png").c_str());
    const ProcessResult obj = run({"quad.obj"});
    ASSERT_EQ(obj.exit_status, 0) << describe(obj);
    EXPECT_TRUE(read("quad.uv.png") == layout);
}

struct NamingCase {
    const char* what;
    std::vector<Polygon> polygons;
    std::vector<std::string> args;
    std::set<std::string> images;  // the files written besides the inputs
    std::string out;               // standard output
};

// Each material (or object, or the whole file) its image, named after the part, the tile
// and -o as the names of UDIM tiles are.
TEST_F(ToolTest, ImageNamesAndReportLines) {
    const std::vector<std::pair<int, int>> a = {{0, 0}, {512, 0}, {0, 512}};
    const std::vector<std::pair<int, int>> b = {{512, 512}, {1000, 512}, {512, 1000}};
    const std::vector<std::pair<int, int>> far = {{1100, 0}, {1500, 0}, {1100, 400}};
    const std::string arrow = " \xE2\x86\x92 ";
    const NamingCase kCases[] = {
        {"two materials",
         {{"Hull", a}, {"Deck", b}},
         {},
         {"ship.Hull.uv.png", "ship.Deck.uv.png"},
         "ship.obj Hull" + arrow + "ship.Hull.uv.png (2048x2048, 1 tris)\n" + "ship.obj Deck" +
             arrow + "ship.Deck.uv.png (2048x2048, 1 tris)\n"},
        {"one material: no part in the name",
         {{"Hull", a}, {"Hull", b}},
         {},
         {"ship.uv.png"},
         "ship.obj" + arrow + "ship.uv.png (2048x2048, 2 tris)\n"},
        {"unsafe and case-equal names",
         {{"Hull/Plate", a}, {"hull_plate", b}},
         {"-size", "64"},
         {"ship.Hull_Plate.uv.png", "ship.hull_plate-2.uv.png"},
         "ship.obj Hull_Plate" + arrow + "ship.Hull_Plate.uv.png (64x64, 1 tris)\n" +
             "ship.obj hull_plate-2" + arrow + "ship.hull_plate-2.uv.png (64x64, 1 tris)\n"},
        {"-split none",
         {{"Hull", a}, {"Deck", b}},
         {"-split", "none"},
         {"ship.uv.png"},
         "ship.obj" + arrow + "ship.uv.png (2048x2048, 2 tris)\n"},
        {"-o with parts",
         {{"Hull", a}, {"Deck", b}},
         {"-o", "out.png", "-size", "32"},
         {"out.Hull.png", "out.Deck.png"},
         ""},
        {"-udim with parts",
         {{"Hull", a}, {"Hull", far}, {"Deck", b}},
         {"-udim", "-size", "32"},
         {"ship.Hull.1001.uv.png", "ship.Hull.1002.uv.png", "ship.Deck.1001.uv.png"},
         "ship.obj Hull" + arrow + "ship.Hull.1001.uv.png (32x32, 2 tris)\n" + "ship.obj Hull" +
             arrow + "ship.Hull.1002.uv.png (32x32, 2 tris)\n" + "ship.obj Deck" + arrow +
             "ship.Deck.1001.uv.png (32x32, 1 tris)\n"},
        {"-svg",
         {{"Hull", a}, {"Deck", b}},
         {"-svg", "-size", "32"},
         {"ship.Hull.uv.svg", "ship.Deck.uv.svg"},
         "ship.obj Hull" + arrow + "ship.Hull.uv.svg (32x32, 1 tris)\n" + "ship.obj Deck" +
             arrow + "ship.Deck.uv.svg (32x32, 1 tris)\n"},
    };
    for (const NamingCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        ASSERT_TRUE(write_file(folder.file("ship.obj"), obj_text(c.polygons)));
        ASSERT_TRUE(write_file(folder.file("mesh.mtl"), mtl_text(c.polygons)));
        std::vector<std::string> args = c.args;
        args.push_back("ship.obj");
        const ProcessResult result = run_tool(folder.path(), args);
        EXPECT_EQ(result.exit_status, 0) << describe(result);
        EXPECT_EQ(result.out, console_text(c.out));
        std::set<std::string> images = c.images;
        images.insert({"ship.obj", "mesh.mtl"});
        EXPECT_EQ(list_names(folder.path()), images);
    }
}

// The -stats line of a mesh image adds its texel density: sqrt(ΣA_uv · W · H / ΣA_3d).
TEST_F(ToolTest, StatsGiveTheTexelDensity) {
    // UV area 1/8 on a 3D triangle of area 1, and a second triangle without 3D area.
    ASSERT_TRUE(write("t.obj",
                      "v 0 0 0\nv 1 0 0\nv 0 2 0\nvt 0 0\nvt 0.5 0\nvt 0 0.5\nf 1/1 2/2 3/3\n"
                      "v 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0.5 0.5\nvt 1 0.5\nvt 0.5 1\n"
                      "f 4/4 5/5 6/6\n"));
    const ProcessResult result = run({"-stats", "-size", "100x400", "-o", "t.png", "t.obj"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    // Only the first triangle counts: sqrt(0.125 · 100 · 400 / 1) = 70.71...
    const std::string out = result.out;
    EXPECT_EQ(out.rfind("t.obj: 2 tris, 0 degenerate, 0 mirrored, 0 corners outside 0..1, ", 0),
              0u)
        << out;
    const std::string density = console_text(", texel density 70.71 px/unit\n");
    ASSERT_GE(out.size(), density.size());
    EXPECT_EQ(out.substr(out.size() - density.size()), density);
    // A file whose triangles have no 3D area has no density.
    ASSERT_TRUE(write("flat.obj", "v 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                  "f 1/1 2/2 3/3\n"));
    const ProcessResult flat = run({"-stats", "-size", "8", "-o", "f.png", "flat.obj"});
    ASSERT_EQ(flat.exit_status, 0) << describe(flat);
    EXPECT_NE(flat.out.find(console_text(", texel density n/a\n")), std::string::npos)
        << flat.out;
}

// A polygon whose edges cross is fanned, and its triangles count as degenerate in the report
// even where they have area; a simple quad's do not.
TEST_F(ToolTest, CrossedPolygonsCountAsDegenerate) {
    ASSERT_TRUE(write("bow.obj", "v 0 0 0\nv 1 1 0\nv 1 0 0\nv 0 1 0\n"
                                 "vt 0.25 0.25\nvt 0.75 0.75\nvt 0.75 0.25\nvt 0.25 0.75\n"
                                 "f 1/1 2/2 3/3 4/4\nf 1/1 3/3 2/2 4/4\n"));
    const ProcessResult result = run({"-stats", "-size", "64", "-o", "b.png", "bow.obj"});
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    // The first quad crosses itself (1-2 meets 3-4); the second, in the other order, does not.
    EXPECT_EQ(result.out.rfind("bow.obj: 4 tris, 2 degenerate, ", 0), 0u) << result.out;
}

// UV sets by index and by name, and what is said when a mesh or the whole file lacks one.
TEST_F(ToolTest, UvSets) {
    GltfMesh two;
    two.name = "Two";
    two.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    two.uv_sets = {{0, 0, 0.5f, 0, 0, 0.5f}, {0.5f, 0.5f, 1, 0.5f, 0.5f, 1}};
    two.indices = {0, 1, 2};
    GltfMesh one = two;
    one.name = "One";
    one.uv_sets.pop_back();
    ASSERT_TRUE(write("two.gltf", gltf_document({two}, {}, {{"T", 0}})));
    ASSERT_TRUE(write("mixed.gltf", gltf_document({two, one}, {}, {{"T", 0}, {"O", 1}})));
    ASSERT_TRUE(write("one.gltf", gltf_document({one}, {}, {{"O", 0}})));
    // Set 1 of two.gltf is set 0 moved by (0.5, 0.5); glTF's v is already t, the row from the
    // top: the layouts of both say what to expect.
    ASSERT_TRUE(write("set0.dds.csv", "h\n64\n0,0\n0.5,0\n0,0.5\n"));
    ASSERT_TRUE(write("set1.dds.csv", "h\n64\n0.5,0.5\n1,0.5\n0.5,1\n"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string image;  // the layout whose image -o m.png must equal; empty: none
    };
    const Case kCases[] = {
        {{"two.gltf"}, 0, "", "set0.dds.csv"},
        {{"-uv", "1", "two.gltf"}, 0, "", "set1.dds.csv"},
        {{"-uv", "1", "mixed.gltf"}, 0,
         "mixed.gltf: mesh \"One\" has no UV set 1: left out\n", "set1.dds.csv"},
        {{"-uv", "1", "one.gltf"}, 2, "one.gltf: no mesh has UV set 1\n", ""},
        {{"-uv", "map1", "two.gltf"}, 2, "two.gltf: this format names no UV sets, use -uv N\n",
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args.back() + " " + c.args.front());
        std::vector<std::string> args = {"-size", "64", "-o", "m.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::remove(file("m.png").c_str());
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exit_status, c.status) << describe(result);
        EXPECT_EQ(result.err, console_text(c.err));
        if (c.image.empty()) {
            EXPECT_FALSE(path_exists(file("m.png")));
            continue;
        }
        const ProcessResult layout = run({"-o", "l.png", c.image});
        ASSERT_EQ(layout.exit_status, 0) << describe(layout);
        EXPECT_TRUE(read("m.png") == read("l.png"));
    }
}

// A file the importer refuses is one failure line and the run goes on; a file without a
// polygon has nothing to draw, as an empty layout.
TEST_F(ToolTest, RefusedAndEmptyMeshes) {
    ASSERT_TRUE(write("broken.gltf", "{ this is not JSON"));
    ASSERT_TRUE(write("points.obj", "v 0 0 0\nv 1 0 0\nvt 0 0\nvt 1 0\np 1\np 2\n"));
    ASSERT_TRUE(write("good.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                  "f 1/1 2/2 3/3\n"));
    const ProcessResult result =
        run({"-size", "16", "broken.gltf", "points.obj", "missing.fbx", "good.obj"});
    EXPECT_EQ(result.exit_status, 2) << describe(result);
    const std::string err = result.err;
    EXPECT_EQ(err.rfind("broken.gltf: ", 0), 0u) << err;
    EXPECT_NE(err.find(console_text("\npoints.obj: no triangle to draw\n")), std::string::npos)
        << err;
    EXPECT_NE(err.find(console_text("missing.fbx: No such file or directory\n")),
              std::string::npos)
        << err;
    EXPECT_EQ(result.out, report_line("good.obj", "good.uv.png", 16, 1));
    EXPECT_EQ(names(), (std::set<std::string>{"broken.gltf", "points.obj", "good.obj",
                                              "good.uv.png"}));
}

// Two meshes whose images share their names: the later one is refused before anything is
// written; a directory still converts only layouts.
TEST_F(ToolTest, MeshesInTheRunPlan) {
    const std::string triangle =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
    ASSERT_TRUE(write("ship.obj", triangle));
    ASSERT_TRUE(write("ship.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                  "property float y\nproperty float z\nproperty float s\n"
                                  "property float t\nelement face 1\n"
                                  "property list uchar int vertex_indices\nend_header\n"
                                  "0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n3 0 1 2\n"));
    const ProcessResult both = run({"-size", "16", "ship.obj", "ship.ply"});
    EXPECT_EQ(both.exit_status, 2) << describe(both);
    EXPECT_EQ(both.err, console_text("ship.ply: its images ship.*.uv.png would overwrite the "
                                     "images of ship.obj\n"));
    EXPECT_EQ(both.out, report_line("ship.obj", "ship.uv.png", 16, 1));
    ASSERT_TRUE(write("wing.dds.csv", layout_text(16, kTriangle)));
    std::remove(file("ship.uv.png").c_str());
    const ProcessResult folder = run({});
    EXPECT_EQ(folder.exit_status, 0) << describe(folder);
    EXPECT_EQ(names(), (std::set<std::string>{"ship.obj", "ship.ply", "wing.dds.csv",
                                              "wing.dds.png"}));
}

}  // namespace
}  // namespace ostrel::test
