// Small mesh files written by the tests: a temporary folder, and glTF documents built from
// arrays with their buffer inline as base64.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::test {

// A new, empty folder under the system's temporary folder, removed with all it holds.
class MeshFolder {
public:
    MeshFolder();
    ~MeshFolder();
    MeshFolder(const MeshFolder&) = delete;
    MeshFolder& operator=(const MeshFolder&) = delete;

    // Writes text (bytes) to the named file in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;
    std::string path(const std::string& name) const;

private:
    std::filesystem::path root_;
};

struct GltfMesh {
    std::string name;
    std::vector<float> positions;            // 3 per vertex
    std::vector<std::vector<float>> uv_sets;  // each 2 per vertex, glTF's v (top-left origin)
    std::vector<std::uint32_t> indices;       // 3 per triangle
    int material = -1;                        // -1: none
};

struct GltfNode {
    std::string name;
    int mesh = -1;
};

// A glTF 2.0 document: the meshes (one triangle primitive each), the materials by name, the
// nodes all under the scene's root.
std::string gltf_document(const std::vector<GltfMesh>& meshes,
                          const std::vector<std::string>& materials,
                          const std::vector<GltfNode>& nodes);

}  // namespace ostrel::test
