// Reading meshes that the tests write: polygons and their edges, parts per material and per
// object, UV sets, orientation, instancing, and files the importer refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/isolated_run.h"
#include "plan/mesh_measures.h"
#include "mesh/mesh_reader.h"
#include "mesh_files.h"

namespace ostrel {
namespace {

using test::GltfMesh;
using test::GltfNode;
using test::MeshFolder;

// The quad of every format below: corners (u, v) with t = 1 - v, positions a 2 x 1 rectangle.
const std::vector<double> kQuadCorners = {0.125, 0.75, 0.75, 0.75, 0.75, 0.5, 0.125, 0.5};

// The vt values count up from the bottom, so t = 0.25 is the 0.75 of kQuadCorners, and 0.5 stays
// 0.5. The corners are multiples of 1/8, which float and double hold exactly; that lets the tests
// compare UVs with EXPECT_EQ.
const char kObjQuad[] =
    "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
    "vt 0.125 0.25\nvt 0.75 0.25\nvt 0.75 0.5\nvt 0.125 0.5\n"
    "f 1/1 2/2 3/3 4/4\n";

// Here the texture coordinates belong to the vertices, as s and t, and the last line is the face:
// its corner count, then four vertex indices.
const char kPlyQuad[] =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nproperty float s\nproperty float t\nelement face 1\n"
    "property list uchar int vertex_indices\nend_header\n"
    "0 0 0 0.125 0.25\n2 0 0 0.75 0.25\n2 1 0 0.75 0.5\n0 1 0 0.125 0.5\n4 0 1 2 3\n";

// Two nodes show the one quad geometry.
const char kDaeQuad[] = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="quad" name="Quad">
      <mesh>
        <source id="pos">
          <float_array id="pos-a" count="12">0 0 0 2 0 0 2 1 0 0 1 0</float_array>
          <technique_common>
            <accessor source="#pos-a" count="4" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/>
              <param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <source id="uv">
          <float_array id="uv-a" count="8">0.125 0.25 0.75 0.25 0.75 0.5 0.125 0.5</float_array>
          <technique_common>
            <accessor source="#uv-a" count="4" stride="2">
              <param name="S" type="float"/><param name="T" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="vtx"><input semantic="POSITION" source="#pos"/></vertices>
        <polylist count="1">
          <input semantic="VERTEX" source="#vtx" offset="0"/>
          <input semantic="TEXCOORD" source="#uv" offset="1" set="0"/>
          <vcount>4</vcount>
          <p>0 0 1 1 2 2 3 3</p>
        </polylist>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="a" name="A"><instance_geometry url="#quad"/></node>
      <node id="b" name="B"><instance_geometry url="#quad"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";

// Reads a file that must succeed. The flag starts out true, so the check also proves that
// read_mesh clears it. The checks are EXPECT because gtest's ASSERT works only in functions
// returning void; after a failed read the test therefore goes on with whatever mesh came back.
MeshFile read_ok(const std::string& path, const MeshReadOptions& options = {}) {
    MeshFile mesh;
    std::string err;
    bool out_of_memory = true;
    EXPECT_TRUE(read_mesh(path, options, &mesh, &err, &out_of_memory)) << path << ": " << err;
    EXPECT_FALSE(out_of_memory);
    return mesh;
}

// A short time limit by default: one importer loops forever on a PLY header cut short.
MeshReadOptions quick() {
    MeshReadOptions options;
    options.time_limit_seconds = 3;
    return options;
}

// The counterpart of read_ok: the read must fail, without the out-of-memory flag and without
// leaving any parts behind, and the message is handed back for the test to judge. The flag starts
// out true here as well, so a reader that never sets it is caught.
std::string read_failure(const std::string& path, const MeshReadOptions& options = quick()) {
    MeshFile mesh;
    std::string err;
    bool out_of_memory = true;
    EXPECT_FALSE(read_mesh(path, options, &mesh, &err, &out_of_memory)) << path;
    EXPECT_FALSE(out_of_memory);
    EXPECT_TRUE(mesh.parts.empty());
    return err;
}

// The piece array has one entry per triangle, the number of the polygon it was cut from, so its
// length is the triangle count.
std::size_t triangles(const MeshPart& part) { return part.piece.size(); }

double sum(const std::vector<double>& values) {
    double total = 0;
    for (const double v : values) total += v;
    return total;
}

// The authored edges a part's masks mark, four doubles an edge, in triangle order.
std::vector<double> authored_edges(const MeshPart& part) {
    // Bit k of a triangle's mask stands for the edge from corner k to corner (k + 1) % 3; a clear
    // bit is a cut made by the triangulation. For the quad fanned into 0 1 2 and 0 2 3, the first
    // triangle marks bits 0 and 1 and the second bits 1 and 2, which gives the outline 0-1, 1-2,
    // 2-3, 3-0 without the diagonal.
    std::vector<double> edges;
    for (std::size_t t = 0; t < part.edge_mask.size(); ++t) {
        // Six doubles per triangle: u and v of its three corners.
        const double* c = &part.uv[6 * t];
        for (std::size_t k = 0; k < 3; ++k) {
            if ((part.edge_mask[t] >> k & 1) == 0) continue;
            const std::size_t to = (k + 1) % 3;
            edges.insert(edges.end(), {c[2 * k], c[2 * k + 1], c[2 * to], c[2 * to + 1]});
        }
    }
    return edges;
}

// The UVs of corners k of the quad, as a part stores a triangle's corners.
std::vector<double> quad_uv(std::initializer_list<int> corners) {
    std::vector<double> uv;
    for (const int k : corners) uv.insert(uv.end(), {kQuadCorners[2 * k], kQuadCorners[2 * k + 1]});
    return uv;
}

TEST(MeshReader, QuadIsOnePolygonOfFourEdgesInEveryFormat) {
    MeshFolder folder;
    const struct {
        const char* name;
        const char* text;
    } kFiles[] = {{"quad.obj", kObjQuad}, {"quad.ply", kPlyQuad}, {"quad.dae", kDaeQuad}};
    // The outline as start and end corner of each edge, in the order authored_edges finds them.
    const std::vector<double> edges = quad_uv({0, 1, 1, 2, 2, 3, 3, 0});
    for (const auto& file : kFiles) {
        const MeshFile mesh = read_ok(folder.write(file.name, file.text));
        ASSERT_EQ(mesh.parts.size(), 1u) << file.name;
        const MeshPart& part = mesh.parts[0];
        // The convex quad is fanned from its first corner.
        EXPECT_EQ(part.uv, quad_uv({0, 1, 2, 0, 2, 3})) << file.name;
        // Both triangles come from polygon 0, and each is half of the 2 x 1 rectangle, hence the
        // area of 1.
        EXPECT_EQ(part.piece, (std::vector<std::uint32_t>{0, 0})) << file.name;
        EXPECT_EQ(part.area3d, (std::vector<double>{1.0, 1.0})) << file.name;
        EXPECT_EQ(authored_edges(part), edges) << file.name;
        EXPECT_EQ(part.degenerate_polygons, 0u) << file.name;
        EXPECT_TRUE(mesh.notes.empty()) << file.name;
    }
}

// An arrow of seven corners: the ear clipping covers it once (the triangles' areas add up to
// the polygon's, every triangle wound as the polygon, every centroid inside it).
TEST(MeshReader, ConcavePolygonCoveredOnce) {
    // The outline runs counter-clockwise, with inward corners at (0.5, 0.375) and (0.5, 0.625). A
    // fan from the first corner would not do: its first triangle would lie below the shaft,
    // outside the arrow.
    const std::vector<double> corners = {0.125, 0.375, 0.5,   0.375, 0.5, 0.125, 0.875,
                                         0.5,   0.5,   0.875, 0.5,   0.625, 0.125, 0.625};
    std::string obj;
    for (std::size_t k = 0; k < corners.size(); k += 2) {
        // Positions are the UVs doubled. The six decimals of std::to_string are enough to write
        // multiples of 1/8 exactly.
        obj += "v " + std::to_string(2 * corners[k]) + " " + std::to_string(2 * corners[k + 1]) +
               " 0\nvt " + std::to_string(corners[k]) + " " + std::to_string(corners[k + 1]) +
               "\n";
    }
    obj += "f 1/1 2/2 3/3 4/4 5/5 6/6 7/7\n";
    MeshFolder folder;
    const MeshFile mesh = read_ok(folder.write("arrow.obj", obj));
    ASSERT_EQ(mesh.parts.size(), 1u);
    const MeshPart& part = mesh.parts[0];
    // A simple polygon of n corners is cut into n - 2 triangles, so seven corners give five.
    ASSERT_EQ(triangles(part), 5u);
    EXPECT_EQ(part.piece, std::vector<std::uint32_t>(5, 0));
    // Seven outline edges at four doubles each; the four inner cuts must not be marked.
    EXPECT_EQ(authored_edges(part).size(), 7u * 4);
    EXPECT_EQ(part.degenerate_polygons, 0u);
    // The arrow's area: a 3/8 x 1/4 shaft and a 3/8 x 3/4 head halved.
    const double area = 0.375 * 0.25 + 0.5 * 0.375 * 0.75;
    double uv_total = 0;
    for (std::size_t t = 0; t < triangles(part); ++t) {
        // Because uv_area is absolute, a triangle that overlaps another or lies outside adds to
        // the sum instead of cancelling out, and the total would exceed the arrow's 0.234375.
        uv_total += uv_area(part.uv.data(), t);
        const double* c = &part.uv[6 * t];
        // Takes the centroid and turns the stored v back into the t in which the corners above are
        // written.
        const double x = (c[0] + c[2] + c[4]) / 3, y = 1 - (c[1] + c[3] + c[5]) / 3;
        const bool in_shaft = x > 0.125 && x < 0.5 && y > 0.375 && y < 0.625;
        // The head narrows from a half height of 0.375 at x = 0.5 to nothing at x = 0.875, so the
        // half height at x is 0.875 - x.
        const bool in_head = x >= 0.5 && x < 0.875 && std::abs(y - 0.5) < (0.875 - x);
        EXPECT_TRUE(in_shaft || in_head) << "triangle " << t << " at " << x << ", " << y;
    }
    EXPECT_DOUBLE_EQ(uv_total, area);
    // In 3D the arrow is twice as large each way.
    EXPECT_NEAR(sum(part.area3d), 4 * area, 1e-6);
}

const char kShipMtl[] = "newmtl Hull\nmap_Kd hull.png\nnewmtl Sail\nmap_Kd sail.png\n";
// The first object holds a quad and a triangle, three triangles in two polygons; the second holds
// a single triangle. Objects and materials share their names and boundaries, so both ways of
// splitting must give the same two groups.
const char kShipObj[] =
    "mtllib ship.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
    "vt 0 0\nvt 0.5 0\nvt 0.5 0.5\nvt 0 0.5\nvt 1 1\n"
    "o Hull\nusemtl Hull\nf 1/1 2/2 3/3 4/4\nf 1/1 2/2 5/5\n"
    "o Sail\nusemtl Sail\nf 1/1 3/3 5/5\n";

TEST(MeshReader, PartsPerMaterialPerObjectOrWhole) {
    MeshFolder folder;
    // The OBJ refers to ship.mtl by bare name, so the library has to lie in the same folder before
    // the OBJ is read.
    folder.write("ship.mtl", kShipMtl);
    const std::string path = folder.write("ship.obj", kShipObj);

    // With default options the parts follow the materials, and each takes its texture from its
    // material's map_Kd.
    const MeshFile by_material = read_ok(path);
    ASSERT_EQ(by_material.parts.size(), 2u);
    EXPECT_EQ(by_material.parts[0].name, "Hull");
    EXPECT_EQ(by_material.parts[0].texture, "hull.png");
    EXPECT_EQ(triangles(by_material.parts[0]), 3u);
    // Pieces are numbered within the part: the quad's two triangles share 0 and the triangle has
    // 1.
    EXPECT_EQ(by_material.parts[0].piece, (std::vector<std::uint32_t>{0, 0, 1}));
    EXPECT_EQ(by_material.parts[1].name, "Sail");
    EXPECT_EQ(by_material.parts[1].texture, "sail.png");
    EXPECT_EQ(triangles(by_material.parts[1]), 1u);
    EXPECT_LT(by_material.parts[0].index, by_material.parts[1].index);

    MeshReadOptions options;
    options.split = MeshReadOptions::Split::kMesh;
    const MeshFile by_object = read_ok(path, options);
    ASSERT_EQ(by_object.parts.size(), 2u);
    EXPECT_EQ(by_object.parts[0].name, "Hull");
    EXPECT_EQ(triangles(by_object.parts[0]), 3u);
    EXPECT_EQ(by_object.parts[1].name, "Sail");
    EXPECT_EQ(triangles(by_object.parts[1]), 1u);

    // Without a split everything lands in one part, which has no name and, as its materials
    // disagree, no texture.
    options.split = MeshReadOptions::Split::kNone;
    const MeshFile whole = read_ok(path, options);
    ASSERT_EQ(whole.parts.size(), 1u);
    EXPECT_EQ(whole.parts[0].name, "");
    EXPECT_EQ(whole.parts[0].texture, "");  // two materials, two textures
    EXPECT_EQ(triangles(whole.parts[0]), 4u);
    // Pieces run on across the meshes of a part.
    EXPECT_EQ(whole.parts[0].piece, (std::vector<std::uint32_t>{0, 0, 1, 2}));
}

// The same 2 x 1 rectangle as the other quads, already cut into the fan 0 1 2 and 0 2 3, since
// glTF's triangle mode holds no polygons. An empty uv_sets makes a mesh without texture
// coordinates.
GltfMesh gltf_quad(const std::string& name, std::vector<std::vector<float>> uv_sets,
                   int material = -1) {
    return GltfMesh{name, {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0}, std::move(uv_sets),
                    {0, 1, 2, 0, 2, 3}, material};
}

// glTF's v runs down the texture: these are the quad's corners, t = v.
const std::vector<float> kGltfQuadUv = {0.125, 0.75, 0.75, 0.75, 0.75, 0.5, 0.125, 0.5};
// Shares no corner with the first set, so the result shows which of the two was read.
const std::vector<float> kGltfSecondUv = {0, 0, 0.25, 0, 0.25, 0.25, 0, 0.25};

TEST(MeshReader, TopLeftAndBottomLeftUvsGiveTheSameParts) {
    MeshFolder folder;
    const MeshFile gltf = read_ok(folder.write(
        "quad.gltf", test::gltf_document({gltf_quad("Quad", {kGltfQuadUv})}, {}, {{"Q", 0}})));
    // The OBJ holds the same triangles with v = 1 - t.
    const MeshFile obj = read_ok(folder.write(
        "quad.obj",
        "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
        "vt 0.125 0.25\nvt 0.75 0.25\nvt 0.75 0.5\nvt 0.125 0.5\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"));
    ASSERT_EQ(gltf.parts.size(), 1u);
    ASSERT_EQ(obj.parts.size(), 1u);
    EXPECT_EQ(gltf.parts[0].uv, quad_uv({0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(gltf.parts[0].uv, obj.parts[0].uv);
    EXPECT_EQ(gltf.parts[0].area3d, obj.parts[0].area3d);
    // Two triangles, two pieces, six edges: glTF holds triangles only.
    EXPECT_EQ(gltf.parts[0].piece, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(gltf.parts[0].edge_mask, obj.parts[0].edge_mask);
    // 7 sets all three bits: every side of each triangle is an edge of the file, the shared
    // diagonal included.
    EXPECT_EQ(gltf.parts[0].edge_mask, (std::vector<std::uint8_t>{7, 7}));
}

TEST(MeshReader, UvSetByIndex) {
    MeshFolder folder;
    const std::string path = folder.write(
        "two.gltf",
        test::gltf_document({gltf_quad("Quad", {kGltfQuadUv, kGltfSecondUv})}, {}, {{"Q", 0}}));
    MeshReadOptions options;
    options.uv_index = 1;
    const MeshFile second = read_ok(path, options);
    ASSERT_EQ(second.parts.size(), 1u);
    EXPECT_EQ(second.parts[0].uv,
              (std::vector<double>{0, 0, 0.25, 0, 0.25, 0.25, 0, 0, 0.25, 0.25, 0, 0.25}));
    // Going back to set 0 on the same file shows that the index picks the set, not the order of
    // reading.
    options.uv_index = 0;
    EXPECT_EQ(read_ok(path, options).parts[0].uv, quad_uv({0, 1, 2, 0, 2, 3}));

    const struct {
        int index;
        const char* name;
        const char* err;
    } kFailures[] = {
        {2, "", "no mesh has UV set 2"},
        {-1, "", "no mesh has UV set -1"},
        {1000, "", "no mesh has UV set 1000"},
        {0, "UVMap", "this format names no UV sets, use -uv N"},
    };
    // The options are reused, so each case sets both fields. In the last case index 0 would be
    // valid, yet the name still leads to an error: a name given is not quietly dropped in favour
    // of the index.
    for (const auto& c : kFailures) {
        options.uv_index = c.index;
        options.uv_name = c.name;
        EXPECT_EQ(read_failure(path, options), c.err);
    }
}

// A mesh without the wanted set costs only itself as long as another mesh has it; when no mesh has
// it, the whole read fails.
TEST(MeshReader, MeshWithoutTheUvSetIsLeftOutWithANote) {
    MeshFolder folder;
    const std::string path = folder.write(
        "mixed.gltf", test::gltf_document({gltf_quad("Textured", {kGltfQuadUv}),
                                           gltf_quad("Bare", {})},
                                          {}, {{"T", 0}, {"B", 1}}));
    const MeshFile mesh = read_ok(path);
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(triangles(mesh.parts[0]), 2u);
    EXPECT_EQ(mesh.notes, (std::vector<std::string>{"mesh \"Bare\" has no UV set 0: left out"}));

    const std::string bare = folder.write(
        "bare.gltf", test::gltf_document({gltf_quad("Bare", {})}, {}, {{"B", 0}}));
    EXPECT_EQ(read_failure(bare), "no mesh has UV set 0");
}

// Both copies would have the same UVs, so drawing the mesh once for each node would only lay the
// same triangles over each other. Two triangles, not four, show that it is taken once.
TEST(MeshReader, MeshShownByTwoNodesIsDrawnOnce) {
    MeshFolder folder;
    const std::string gltf = folder.write(
        "twice.gltf",
        test::gltf_document({gltf_quad("Quad", {kGltfQuadUv}, 0)}, {"Paint"},
                            {{"First", 0}, {"Second", 0}}));
    const std::string dae = folder.write("twice.dae", kDaeQuad);
    for (const std::string& path : {gltf, dae}) {
        const MeshFile by_material = read_ok(path);
        ASSERT_EQ(by_material.parts.size(), 1u) << path;
        EXPECT_EQ(triangles(by_material.parts[0]), 2u) << path;
        MeshReadOptions options;
        options.split = MeshReadOptions::Split::kMesh;
        const MeshFile by_object = read_ok(path, options);
        // The first node in depth-first order takes the mesh; the second shows nothing new.
        ASSERT_EQ(by_object.parts.size(), 1u) << path;
        EXPECT_EQ(triangles(by_object.parts[0]), 2u) << path;
        // First is the node's name in the glTF file, A the one in the COLLADA file.
        EXPECT_TRUE(by_object.parts[0].name == "First" || by_object.parts[0].name == "A")
            << by_object.parts[0].name;
    }
    // Split by material, the part is named after the material and not after either node.
    EXPECT_EQ(read_ok(gltf).parts[0].name, "Paint");
}

TEST(MeshReader, RefusedFilesSayWhy) {
    MeshFolder folder;
    // A document that reads well when whole, so that the truncated case below fails only for its
    // missing half.
    const std::string valid =
        test::gltf_document({gltf_quad("Quad", {kGltfQuadUv})}, {}, {{"Q", 0}});
    // The PLY header cut short sends assimp 5.2's reader round forever, and the glTF that
    // claims gigabytes keeps it busy for long: only a child process with a time limit ends
    // them.
    const struct {
        const char* name;
        // Texts with zero bytes inside are built with an explicit length, since a conversion from
        // a plain literal would stop at the first zero.
        std::string text;
        bool hangs = false;
    } kFiles[] = {
        {"garbage.gltf", "{ this is not JSON"},
        {"truncated.gltf", valid.substr(0, valid.size() / 2)},
        {"truncated.glb", std::string("glTF\x02\0\0\0\xff\xff\0\0", 12)},
        {"truncated.dae", std::string(kDaeQuad).substr(0, 700)},
        {"garbage.dae", "<?xml version=\"1.0\"?><COLLADA><node></COLLADA>"},
        {"garbage.fbx", std::string("Kaydara FBX Binary  \0\x1a\0\xe8\x1c\0\0\xff\xff", 29)},
        {"truncated.ply", "ply\nformat ascii 1.0\nelement vertex 100\nproperty float x\n", true},
        // A binary glTF whose JSON chunk claims 1.6 GB: assimp allocates and clears all of it.
        {"claims.glb",
         std::string("glTF\x02\0\0\0\x44\x04\x6d\x74llibJSON", 20) +
             "{\"asset\":{\"version\":\"2.0\"}}",
         true},
        {"garbage.ply", std::string(64, '\x7f')},
    };
    for (const auto& file : kFiles) {
        // Without a child process nothing could end these reads, and the test program itself would
        // hang, so they are skipped. Where isolation works, the three seconds of quick() cut them
        // short.
        if (file.hangs && !runs_isolated()) continue;
        const std::string err = read_failure(folder.write(file.name, file.text));
        EXPECT_FALSE(err.empty()) << file.name;
        // The message has to fit on one line, whatever the importer reported.
        EXPECT_EQ(err.find('\n'), std::string::npos) << file.name << ": " << err;
    }
}

TEST(MeshReader, WhatIsNoRegularFileIsNotRead) {
    MeshFolder folder;
    // The directory carries a mesh ending, so it is refused for what it is and not for its name.
    std::filesystem::create_directory(folder.path("folder.obj"));
    EXPECT_EQ(read_failure(folder.path("folder.obj")), "not a regular file");
    EXPECT_EQ(read_failure(folder.path("missing.obj")), "No such file or directory");
}

// A file with no polygon (points only, or no mesh at all) is read and gives nothing to draw.
TEST(MeshReader, NoPolygonNoPart) {
    MeshFolder folder;
    // The file has vertices, UVs, points and a line but no face. That counts as a successful read,
    // and no note is made, unlike for a mesh that lacks its UV set.
    const MeshFile points = read_ok(folder.write(
        "points.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\np 1\np 2\nl 1 2 3\n"));
    EXPECT_TRUE(points.parts.empty());
    EXPECT_TRUE(points.notes.empty());
}

}  // namespace
}  // namespace ostrel
