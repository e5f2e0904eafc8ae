// The child's mesh file bytes: a round trip, and every damaged form refused without reading
// past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mesh/mesh_serialization.h"

namespace ostrel {
namespace {

MeshFile sample_mesh() {
    MeshFile mesh;
    MeshPart hull;
    hull.name = "Hull";
    hull.index = 3;
    hull.texture = "*0";
    hull.uv = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
    hull.piece = {0, 0};
    hull.area3d = {0.5, 0.25};
    hull.edge_mask = {3, 6};
    hull.degenerate_polygons = 2;
    mesh.parts.push_back(hull);
    MeshPart empty_name;
    empty_name.uv = {0.5, 0.5, 0.75, 0.5, 0.5, 0.75};
    empty_name.piece = {7};
    empty_name.area3d = {0};
    empty_name.edge_mask = {7};
    mesh.parts.push_back(empty_name);
    mesh.notes = {"mesh \"a\" has no UV set 1: left out", ""};
    EmbeddedTexture texture;
    texture.filename = "skin.png";
    texture.format_hint = "png";
    texture.width = 5;
    texture.bytes = {0x89, 'P', 'N', 'G', 0};
    mesh.textures.push_back(texture);
    return mesh;
}

void expect_same(const MeshFile& a, const MeshFile& b) {
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        EXPECT_EQ(a.parts[i].name, b.parts[i].name);
        EXPECT_EQ(a.parts[i].index, b.parts[i].index);
        EXPECT_EQ(a.parts[i].texture, b.parts[i].texture);
        EXPECT_EQ(a.parts[i].uv, b.parts[i].uv);
        EXPECT_EQ(a.parts[i].piece, b.parts[i].piece);
        EXPECT_EQ(a.parts[i].area3d, b.parts[i].area3d);
        EXPECT_EQ(a.parts[i].edge_mask, b.parts[i].edge_mask);
        EXPECT_EQ(a.parts[i].degenerate_polygons, b.parts[i].degenerate_polygons);
    }
    EXPECT_EQ(a.notes, b.notes);
    ASSERT_EQ(a.textures.size(), b.textures.size());
    for (std::size_t i = 0; i < a.textures.size(); ++i) {
        EXPECT_EQ(a.textures[i].filename, b.textures[i].filename);
        EXPECT_EQ(a.textures[i].format_hint, b.textures[i].format_hint);
        EXPECT_EQ(a.textures[i].width, b.textures[i].width);
        EXPECT_EQ(a.textures[i].height, b.textures[i].height);
        EXPECT_EQ(a.textures[i].bytes, b.textures[i].bytes);
    }
}

TEST(MeshSerialization, RoundTrip) {
    const MeshFile mesh = sample_mesh();
    std::string bytes;
    serialize_mesh_file(mesh, &bytes);
    std::string_view rest = bytes;
    MeshFile back;
    ASSERT_TRUE(deserialize_mesh_file(&rest, &back));
    EXPECT_TRUE(rest.empty());
    expect_same(mesh, back);
}

// Every prefix is refused; a copy in a buffer of its own exact size lets the sanitizers see
// any read past its end.
TEST(MeshSerialization, EveryTruncationRefused) {
    std::string bytes;
    serialize_mesh_file(sample_mesh(), &bytes);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::string prefix = bytes.substr(0, size);
        std::string_view rest = prefix;
        MeshFile back;
        EXPECT_FALSE(deserialize_mesh_file(&rest, &back)) << size;
    }
}

// Counts raised to huge values (which would allocate past memory), or to values that break
// the arrays' agreement, are refused; no damaged word makes the reading go past the end (the
// sanitizer builds watch that).
TEST(MeshSerialization, DamagedCountsRefused) {
    std::string bytes;
    serialize_mesh_file(sample_mesh(), &bytes);
    // The counts at the front: the parts (byte 0), the first name's length (8), after "Hull"
    // and the index the texture name's length (28), after "*0" the UV doubles (38).
    const std::size_t kCountOffsets[] = {0, 8, 28, 38};
    for (std::size_t at = 0; at + 8 <= bytes.size(); ++at) {
        for (const std::uint64_t value : {UINT64_MAX, std::uint64_t{1} << 40}) {
            std::string damaged = bytes;
            std::memcpy(&damaged[at], &value, sizeof value);
            std::string_view rest = damaged;
            MeshFile back;
            const bool read = deserialize_mesh_file(&rest, &back);
            for (const std::size_t offset : kCountOffsets) {
                if (at == offset) {
                    EXPECT_FALSE(read) << "count at " << offset;
                }
            }
        }
    }
    // The piece count one short of the UV count's triangles.
    MeshFile mesh = sample_mesh();
    mesh.parts[0].piece.pop_back();
    bytes.clear();
    serialize_mesh_file(mesh, &bytes);
    std::string_view rest = bytes;
    MeshFile back;
    EXPECT_FALSE(deserialize_mesh_file(&rest, &back));
}

TEST(MeshSerialization, TextAndCounts) {
    std::string bytes;
    serialize_count(42, &bytes);
    serialize_text("text", &bytes);
    std::string_view rest = bytes;
    std::uint64_t count = 0;
    std::string text;
    ASSERT_TRUE(deserialize_count(&rest, &count));
    ASSERT_TRUE(deserialize_text(&rest, &text));
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(rest.empty());
    EXPECT_FALSE(deserialize_count(&rest, &count));
    std::string_view short_text = std::string_view(bytes).substr(8, 11);
    EXPECT_FALSE(deserialize_text(&short_text, &text));
}

}  // namespace
}  // namespace ostrel
