// The bytes that carry an import from the importer's child process to the parent, written as
// the import makes them and read into the parent's own arrays as they come.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mesh/isolated_run.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_sink.h"

namespace ostrel {

// Writes what an import hands it to the child's result as records, each a tag and its fields:
// every count as 8 bytes, then its elements in this machine's byte order (both ends of the pipe
// are the same program); a part's triangles as 37 bytes each (the six corner floats as the
// file gives them, the 3D area, the piece, the edge mask), so that the child keeps no part and
// sends no double it can send as the float it came from. The message ends with finish (the
// file was read) or fail (it was not; after notes at most).
class MeshWireWriter final : public MeshSink {
public:
    explicit MeshWireWriter(ResultWriter* out) : out_(out) {}

    void note(std::string_view text) override;
    void begin_part(std::string_view name, std::size_t index, std::string_view texture,
                    std::size_t triangles) override;
    void triangle(const float corners[6], std::uint32_t piece, std::uint8_t edge_mask,
                  double area3d) override;
    void end_part(std::size_t degenerate_polygons) override;
    void texture(EmbeddedTexture texture) override;

    void finish();
    void fail(bool out_of_memory, std::string_view err);

private:
    void count(std::uint64_t value);
    void text(std::string_view value);

    ResultWriter* out_;
};

// What the child said: whether it read the file, and if not why.
struct MeshWireOutcome {
    bool read = false;
    bool out_of_memory = false;
    std::string err;
};

// Reads a MeshWireWriter's message into *mesh (corners turned into the drawing's (u, 1 - v)
// with corner_t, as MeshFileBuilder does) and *outcome. Returns false when the bytes end early
// or are damaged (an unknown record, a texture's width or height past 32 bits); *mesh is then
// partly filled. Nothing the child says is trusted: an array is allocated ahead of its bytes up
// to 64 MiB at most, and grows past that only as its bytes arrive, so that a lying count cannot
// make this process allocate more than twice what the child really sent and 64 MiB. May throw
// std::bad_alloc.
// advise_block, when not null, is called on each part's arrays once allocated (see
// MeshReadOptions::advise_block).
bool read_mesh_wire(ResultReader& in, MeshFile* mesh, MeshWireOutcome* outcome,
                    void (*advise_block)(void* block, std::size_t bytes) = nullptr);

// Counts and texts in a byte string, for the request that the parent sends the child.
void serialize_count(std::uint64_t count, std::string* bytes);
void serialize_text(std::string_view text, std::string* bytes);
bool deserialize_count(std::string_view* bytes, std::uint64_t* count);
bool deserialize_text(std::string_view* bytes, std::string* text);

}  // namespace ostrel
