// Mesh names: which names are meshes, part names made safe and distinct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/mesh_names.h"
#include "mesh/mesh_reader.h"
#include "read/input_format.h"

namespace ostrel {
namespace {

// Only the last ending counts, so "ship.gltf.csv" is no mesh, and the dot is needed: ".obj" is
// one, "obj" and "ship_obj" are not.
TEST(MeshNames, EndingsInAnyCase) {
    const struct {
        const char* name;
        bool mesh;
    } kCases[] = {
        {"ship.obj", true},       {"ship.OBJ", true},      {"a/b.Fbx", true},
        {"x.gltf", true},         {"x.GLB", true},         {"x.dae", true},
        {"x.ply", true},          {".obj", true},          {"ship.obj.bak", false},
        {"ship.ob", false},       {"ship.dds.csv", false}, {"obj", false},
        {"ship.gltf.csv", false}, {"", false},             {"ship_obj", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(is_mesh_input(c.name), c.mesh) << c.name;
}

// The index matters only for an empty name: "Hull Plates/2" with index 3 shows no 3. Replacement
// goes by character, not by byte, so two three-byte characters become two underscores.
TEST(MeshNames, SafeNames) {
    const struct {
        std::string name;
        std::size_t index;
        std::string safe;
    } kCases[] = {
        {"Hull", 0, "Hull"},
        {"Hull Plates/2", 3, "Hull_Plates_2"},
        {"a.b_c-d", 0, "a.b_c-d"},
        {"", 0, "material0"},
        {"", 7, "material7"},
        {"Rumpf\xC3\xBC", 0, "Rumpf_"},             // one UTF-8 character, one '_'
        {"\xE6\x9D\x90\xE8\xB3\xAA", 0, "__"},      // two three-byte characters
        {"a\xFF" "b", 0, "a_b"},                    // a stray byte
        {"\xC3", 0, "_"},                           // a sequence cut short
        {"..", 0, ".."},
        {"a:b*c?\"<>|\\", 0, "a_b_c______"},
    };
    for (const auto& c : kCases) EXPECT_EQ(safe_part_name(c.name, c.index), c.safe) << c.name;
    // The third argument replaces the word "material" in the name made up for an empty one.
    EXPECT_EQ(safe_part_name("", 2, "object"), "object2");
}

// The first holder of a name keeps it; later ones count up from -2 until the result is free, again
// without regard to case. In x, x, x-2, X-2 the second x skips x-2, which the list holds, and
// becomes x-3; X-2 clashes with x-2 and becomes X-2-2. Each name keeps its own spelling and place.
TEST(MeshNames, DistinctWithoutRegardToCase) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> distinct;
    } kCases[] = {
        {{"Hull", "Sail"}, {"Hull", "Sail"}},
        {{"Hull", "hull", "HULL"}, {"Hull", "hull-2", "HULL-3"}},
        // A suffix never takes a name that the list itself holds.
        {{"a", "A", "a-2"}, {"a", "A-3", "a-2"}},
        {{"a-2", "a", "A"}, {"a-2", "a", "A-3"}},
        {{"x", "x", "x-2", "X-2"}, {"x", "x-3", "x-2", "X-2-2"}},
        {{}, {}},
    };
    for (const auto& c : kCases) {
        const std::vector<std::string> got = distinct_part_names(c.names);
        EXPECT_EQ(got, c.distinct);
    }
}

}  // namespace
}  // namespace ostrel
