// The one place that talks to assimp: a mesh file imported and handed, part by part, to a
// MeshSink.
#pragma once

#include <cstddef>
#include <string>

#include "mesh/mesh_reader.h"
#include "mesh/mesh_sink.h"

namespace ostrel {

// Imports the file at path with assimp, in this process, without any post-processing step
// (polygons keep their corners and UVs exactly as the importer gives them), and hands the parts
// that read_mesh promises to *sink in MeshSink's order. Files that the file refers to (an OBJ's
// material library, a glTF's buffers) are opened only when they are regular files. Returns
// false with *err (and *out_of_memory when the importer ran out of memory) on failure; the
// sink may have had notes by then, but no part. May throw std::bad_alloc.
bool import_mesh_file(const std::string& path, const MeshReadOptions& options, MeshSink* sink,
                      std::string* err, bool* out_of_memory);

// The same for a file held in memory, whose format the ending format names ("obj", "gltf",
// "glb", "dae", "ply", "fbx"; assimp also looks at the bytes). Files that it refers to are
// not found. For the fuzz target. May throw std::bad_alloc.
bool import_mesh_memory(const void* data, std::size_t size, const std::string& format,
                        const MeshReadOptions& options, MeshSink* sink, std::string* err,
                        bool* out_of_memory);

}  // namespace ostrel
