// What every reader yields: the triangles to draw, as UV corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plan/texture_source.h"

namespace ostrel {

inline constexpr int kDefaultTextureSize = 4096;
// A mesh has no size line: its images are this size unless -size says otherwise.
inline constexpr int kMeshImageSize = 2048;

// A layout: the texture size its file gives, and u then v for every kept corner, in file order;
// every six doubles are one triangle.
struct Layout {
    int texture_size = kDefaultTextureSize;
    std::vector<double> uv;
    // What the reader passed over, for the notes a layout earns.
    std::string size_line;          // line 2 as read, without its line break
    bool size_converted = false;    // a number was read from it
    bool size_has_more = false;     // and something other than blanks followed the number
    long long skipped_lines = 0;    // later lines, not blank, that hold no corner
    long long first_skipped = 0;    // the physical line number of the first of them

    // What a mesh gives besides the corners (a layout leaves these empty).
    bool mesh = false;
    // The part's name in its image names ("Hull" in ship.Hull.uv.png), safe and distinct
    // within the file; empty when the file gives a single image.
    std::string part;
    // One per triangle: bit k (1, 2, 4) set when edge k (corner k to the next, the third back
    // to the first) is an authored polygon edge, to be drawn; empty: every edge is drawn.
    std::vector<std::uint8_t> edge_mask;
    // One per triangle: its area in the mesh's own 3D units (no node transform).
    std::vector<double> area3d;
    // Polygons whose UVs have no area, are not finite or cross themselves, and one flag a
    // triangle (empty for a layout): 1 for the triangles of such a polygon, which the report
    // counts as degenerate.
    std::size_t degenerate_polygons = 0;
    std::vector<std::uint8_t> degenerate_pieces;
    // The material's texture as the file names it ("*N": the file's embedded texture N);
    // empty when there is none.
    std::string texture;
    // That texture as -under auto draws it: a file found from the mesh's folder, or the bytes
    // or texels embedded in the mesh; kNone when the material names none.
    TextureSource material_texture;
};

// How a mesh's triangles make images: one per material, per object (node name) or one for the
// whole file.
enum class PartSplit { kMaterial, kMesh, kNone };

}  // namespace ostrel
