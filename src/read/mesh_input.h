// The mesh reader as an input format: a mesh file's parts as the layouts of its images.
#pragma once

#include <string>

#include "convert/failure.h"
#include "read/input_format.h"

namespace ostrel {

// Reads the mesh at path (the importer runs in a child process) into one layout per image:
// the parts that the split gives, each with its corners at (u, 1 - v), its authored edges, 3D
// areas, texture and its name in the images' names (safe and distinct; empty when the file
// gives a single image). A file with no polygon gives no part. Returns false with the failure
// added ("<path>: <the importer's message>", running out of memory marked as such). In a
// build without the importer every mesh fails with a message that says so.
bool read_mesh_input(const std::string& path, const ReadOptions& options,
                     InputContent* content, InputFile* file, Failures* failures);

}  // namespace ostrel
