// Meshes as inputs: the mesh reader's parts turned into layouts, one per image, named by their
// material or object (made safe for file names and distinct without regard to case).
#include "read/mesh_input.h"

#include <utility>

#include "mesh/mesh_names.h"
#include "mesh/mesh_reader.h"

namespace ostrel {
namespace {

MeshReadOptions::Split mesh_split(PartSplit split) {
    switch (split) {
        case PartSplit::kMesh: return MeshReadOptions::Split::kMesh;
        case PartSplit::kNone: return MeshReadOptions::Split::kNone;
        case PartSplit::kMaterial: break;
    }
    return MeshReadOptions::Split::kMaterial;
}

}  // namespace

bool read_mesh_input(const std::string& path, const ReadOptions& options,
                     InputContent* content, InputFile* file, Failures* failures) {
    MeshReadOptions reading;
    reading.uv_index = options.uv_index;
    reading.uv_name = options.uv_name;
    reading.split = mesh_split(options.split);
    MeshFile mesh;
    std::string err;
    bool out_of_memory = false;
    if (!read_mesh(path, reading, &mesh, &err, &out_of_memory)) {
        failures->push_back(out_of_memory ? Failure::memory(path) : Failure{path, err});
        return false;
    }
    file->path = path;
    PathInfo info;
    file->identified = inspect_path(path.c_str(), &info) && info.exists;
    if (file->identified) file->identity = info.identity;
    content->notes = std::move(mesh.notes);
    std::vector<std::string> names;
    const char* fallback = options.split == PartSplit::kMesh ? "mesh" : "material";
    for (const MeshPart& part : mesh.parts) {
        names.push_back(safe_part_name(part.name, part.index, fallback));
    }
    names = distinct_part_names(names);
    content->parts.resize(mesh.parts.size());
    for (std::size_t p = 0; p < mesh.parts.size(); ++p) {
        MeshPart& part = mesh.parts[p];
        Layout& layout = content->parts[p];
        layout.mesh = true;
        layout.texture_size = kMeshImageSize;
        if (mesh.parts.size() > 1) layout.part = std::move(names[p]);
        layout.uv = std::move(part.uv);
        layout.edge_mask = std::move(part.edge_mask);
        layout.area3d = std::move(part.area3d);
        layout.degenerate_polygons = part.degenerate_polygons;
        layout.texture = std::move(part.texture);
    }
    return true;
}

}  // namespace ostrel
