// Smoke tests on the real files of Debian's assimp-testmodels: every OBJ, FBX, glTF, COLLADA and
// PLY file is read (or refused with a message) without bringing anything down, and the parts
// keep their arrays in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mesh/mesh_reader.h"
#include "read/input_format.h"

namespace ostrel {
namespace {

std::vector<std::string> test_models() {
    std::vector<std::string> paths;
    std::error_code error;
    // Errors go into the error code instead of being thrown. A missing directory therefore gives
    // an empty list, and an error on the way ends the walk with the paths found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(OSTREL_TEST_MODELS, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && is_mesh_input(it->path().string())) {
            paths.push_back(it->path().string());
        }
    }
    // Directory order is unspecified; sorting makes the files come up in the same order on each
    // run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// uv holds six numbers for a triangle, two for each corner, and the other arrays one entry for a
// triangle. With 12 numbers in uv, piece, area3d and edge_mask must each have 2 entries.
void expect_consistent(const MeshPart& part, const std::string& path) {
    EXPECT_EQ(part.uv.size() % 6, 0u) << path;
    EXPECT_EQ(part.piece.size(), part.uv.size() / 6) << path;
    EXPECT_EQ(part.area3d.size(), part.piece.size()) << path;
    EXPECT_EQ(part.edge_mask.size(), part.piece.size()) << path;
    EXPECT_FALSE(part.piece.empty()) << path;
    // Pieces run 0, 1, 2, ... without a gap.
    for (std::size_t t = 1; t < part.piece.size(); ++t) {
        // The comparison is unsigned, so a step down from 3 to 2 turns into a huge number and
        // fails just as a jump from 2 to 4 does.
        ASSERT_LE(part.piece[t] - part.piece[t - 1], 1u) << path;
    }
    // The check for an empty part above does not end the function, so piece[0] needs its own
    // guard.
    if (!part.piece.empty()) {
        EXPECT_EQ(part.piece[0], 0u) << path;
    }
}

std::string lower_extension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // std::tolower is undefined for negative values other than EOF, so a char that may be signed
    // goes through unsigned char first.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Many of the package's files have no UVs, or are broken on purpose: those are refused with a
// message. Every format gives parts from some of its files.
TEST(TestModels, EveryMeshFileReadWithoutACrash) {
    const std::vector<std::string> paths = test_models();
    if (paths.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed (" OSTREL_TEST_MODELS ")";
    }
    std::set<std::string> formats_drawn;
    for (const std::string& path : paths) {
        for (const auto split : {MeshReadOptions::Split::kMaterial, MeshReadOptions::Split::kMesh,
                                 MeshReadOptions::Split::kNone}) {
            MeshReadOptions options;
            options.split = split;
            MeshFile mesh;
            std::string err;
            bool out_of_memory = false;
            if (read_mesh(path, options, &mesh, &err, &out_of_memory)) {
                if (!mesh.parts.empty()) formats_drawn.insert(lower_extension(path));
                for (const MeshPart& part : mesh.parts) expect_consistent(part, path);
                if (split == MeshReadOptions::Split::kNone) {
                    EXPECT_LE(mesh.parts.size(), 1u);
                }
            } else {
                // A refusal passes only if it gives a message other than this one and was not
                // caused by lack of memory.
                EXPECT_NE(err, "the importer crashed") << path;
                EXPECT_FALSE(err.empty()) << path;
                EXPECT_FALSE(out_of_memory) << path;
            }
        }
    }
    // Equality works both ways: each of the six formats must have given a part at least once, and
    // no other extension may have. Reading a further format from these files means extending this
    // set.
    EXPECT_EQ(formats_drawn,
              (std::set<std::string>{".dae", ".fbx", ".glb", ".gltf", ".obj", ".ply"}));
}

// FBX names its UV sets: a box with two sets, "UVChannel_1" and "UVChannel_3".
TEST(TestModels, FbxUvSetByName) {
    const std::string path =
        std::string(OSTREL_TEST_MODELS) + "/FBX/box_orphant_embedded_texture.fbx";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    MeshReadOptions options;
    std::string err;
    bool out_of_memory = false;
    MeshFile by_index[2];
    for (int i = 0; i < 2; ++i) {
        options.uv_index = i;
        ASSERT_TRUE(read_mesh(path, options, &by_index[i], &err, &out_of_memory)) << err;
        ASSERT_FALSE(by_index[i].parts.empty());
    }
    // If both sets held the same UVs, the comparison by name below could not tell which one was
    // read.
    EXPECT_NE(by_index[0].parts[0].uv, by_index[1].parts[0].uv);
    const char* kNames[] = {"UVChannel_1", "UVChannel_3"};
    for (int i = 0; i < 2; ++i) {
        // The index stays at 0 for both names. For the second name it points at the other set, so
        // matching UVs show that the name takes precedence.
        options.uv_index = 0;
        options.uv_name = kNames[i];
        MeshFile by_name;
        ASSERT_TRUE(read_mesh(path, options, &by_name, &err, &out_of_memory)) << err;
        ASSERT_EQ(by_name.parts.size(), by_index[i].parts.size());
        for (std::size_t p = 0; p < by_name.parts.size(); ++p) {
            EXPECT_EQ(by_name.parts[p].uv, by_index[i].parts[p].uv) << kNames[i];
            EXPECT_EQ(by_name.parts[p].edge_mask, by_index[i].parts[p].edge_mask) << kNames[i];
        }
    }
    options.uv_name = "UVChannel_2";
    MeshFile none;
    EXPECT_FALSE(read_mesh(path, options, &none, &err, &out_of_memory));
    EXPECT_EQ(err, "no mesh has UV set \"UVChannel_2\"");
}

}  // namespace
}  // namespace ostrel
