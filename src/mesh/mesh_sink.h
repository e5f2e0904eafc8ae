// Where an import puts what it reads, as it reads it: a MeshFile in memory, or (in the
// importer's child) the pipe to the parent, so that the child never holds the parts whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mesh/mesh_reader.h"

namespace ostrel {

// The calls an import makes, in this order: notes at any time before the first part; for each
// part with at least one triangle, begin_part, exactly `triangles` calls of triangle, then
// end_part; then each embedded texture, in the file's order.
class MeshSink {
public:
    virtual void note(std::string_view text) = 0;
    virtual void begin_part(std::string_view name, std::size_t index, std::string_view texture,
                            std::size_t triangles) = 0;
    // One triangle: the (u, v) of its three corners exactly as the file gives them (v up, as
    // assimp's floats), the polygon it comes from, its edge mask and its 3D area (MeshPart).
    virtual void triangle(const float corners[6], std::uint32_t piece, std::uint8_t edge_mask,
                          double area3d) = 0;
    virtual void end_part(std::size_t degenerate_polygons) = 0;
    virtual void texture(EmbeddedTexture texture) = 0;

protected:
    ~MeshSink() = default;
};

// A corner's t from the file's v: 1 - v in double, exact for the UVs a texture's texels can be
// named by, so that t = 0 is the texture's top row. Both ends of the pipe turn v into t this
// way, so a part reads the same in the child and in the parent.
inline double corner_t(float v) { return 1.0 - double{v}; }

// Fills a MeshFile: each part's uv with (u, corner_t(v)) per corner, the other arrays as given.
// Reserves each part's arrays at begin_part. May throw std::bad_alloc.
class MeshFileBuilder final : public MeshSink {
public:
    explicit MeshFileBuilder(MeshFile* mesh) : mesh_(mesh) {}

    void note(std::string_view text) override;
    void begin_part(std::string_view name, std::size_t index, std::string_view texture,
                    std::size_t triangles) override;
    void triangle(const float corners[6], std::uint32_t piece, std::uint8_t edge_mask,
                  double area3d) override;
    void end_part(std::size_t degenerate_polygons) override;
    void texture(EmbeddedTexture texture) override;

private:
    MeshFile* mesh_;
};

// read_mesh_here's reading, into any sink: what the importer's child runs, its parts sent to
// the parent as they are read. May throw std::bad_alloc.
bool read_mesh_into(const std::string& path, const MeshReadOptions& options, MeshSink* sink,
                    std::string* err, bool* out_of_memory);

}  // namespace ostrel
