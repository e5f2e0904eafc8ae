// Meshes in a build without the importer: each one is a failure that says so.
#include "read/mesh_input.h"

namespace ostrel {

bool read_mesh_input(const std::string& path, const ReadOptions&, InputContent*, InputFile*,
                     Failures* failures) {
    failures->push_back({path, "this build of ostrel_wireframe reads no meshes (no importer)"});
    return false;
}

}  // namespace ostrel
