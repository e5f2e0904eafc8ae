// A MeshFile filled as an import reads: each part's arrays reserved once, corners turned from
// the file's (u, v) into the drawing's (u, 1 - v).
#include "mesh/mesh_sink.h"

#include <string>
#include <utility>

namespace ostrel {

// Appends what an import hands over to one MeshFile: begin_part opens a part at the back of the
// list, and triangle and end_part write to that back part, so both need a begin_part before them.
void MeshFileBuilder::note(std::string_view text) { mesh_->notes.emplace_back(text); }

void MeshFileBuilder::begin_part(std::string_view name, std::size_t index,
                                 std::string_view texture, std::size_t triangles) {
    mesh_->parts.emplace_back();
    MeshPart& part = mesh_->parts.back();
    part.name = name;
    part.index = index;
    part.texture = texture;
    // Two triangles reserve 12 doubles here; while the announced count holds, no push_back in
    // triangle has to reallocate.
    part.uv.reserve(6 * triangles);
    part.piece.reserve(triangles);
    part.area3d.reserve(triangles);
    part.edge_mask.reserve(triangles);
}

void MeshFileBuilder::triangle(const float corners[6], std::uint32_t piece,
                               std::uint8_t edge_mask, double area3d) {
    MeshPart& part = mesh_->parts.back();
    for (int k = 0; k < 3; ++k) {
        part.uv.push_back(double{corners[2 * k]});
        part.uv.push_back(corner_t(corners[2 * k + 1]));
    }
    part.piece.push_back(piece);
    part.edge_mask.push_back(edge_mask);
    part.area3d.push_back(area3d);
}

void MeshFileBuilder::end_part(std::size_t degenerate_polygons) {
    mesh_->parts.back().degenerate_polygons = degenerate_polygons;
}

void MeshFileBuilder::texture(EmbeddedTexture texture) {
    // The parameter is this call's own object, so its byte array is moved into the list instead of
    // being copied again.
    mesh_->textures.push_back(std::move(texture));
}

}  // namespace ostrel
