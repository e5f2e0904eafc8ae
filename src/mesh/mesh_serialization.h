// The bytes that carry a MeshFile from the importer's child process to the parent.
#pragma once

#include <string>
#include <string_view>

#include "mesh/mesh_reader.h"

namespace ostrel {

// Appends the mesh file to *bytes: every count as 8 bytes, then its elements in this machine's
// byte order (both ends of the pipe are the same program). May throw std::bad_alloc.
void serialize_mesh_file(const MeshFile& mesh, std::string* bytes);

// Reads back what serialize_mesh_file wrote, from *bytes on, advancing it past the mesh file.
// Returns false, leaving *mesh partly filled, when the bytes end early or a count exceeds what
// is left (checked by division before any allocation). May throw std::bad_alloc.
bool deserialize_mesh_file(std::string_view* bytes, MeshFile* mesh);

// The same for single counts and strings, for the message around the mesh file.
void serialize_count(std::uint64_t count, std::string* bytes);
void serialize_text(std::string_view text, std::string* bytes);
bool deserialize_count(std::string_view* bytes, std::uint64_t* count);
bool deserialize_text(std::string_view* bytes, std::string* text);

}  // namespace ostrel
