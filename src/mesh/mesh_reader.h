// Reading a mesh file (OBJ, FBX, glTF, COLLADA, PLY) into the UV triangles and authored polygon
// edges of one part per image: per material, per object or for the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct MeshReadOptions {
    // The UV set: by name when uv_name is not empty (only FBX names its sets), else by index.
    int uv_index = 0;
    std::string uv_name;
    // What makes one part: each material (in the file's material order), each object (a node
    // name, nodes in depth-first order), or the whole file.
    enum class Split { kMaterial, kMesh, kNone };
    Split split = Split::kMaterial;
    // The child is killed after this many seconds (0: 10 s and 2 s more per MiB of the file):
    // some importers loop forever on a damaged file.
    double time_limit_seconds = 0;
    // The process ends as soon as the mesh is read (the importer's child): the importer's
    // scene is not freed.
    bool process_ends_next = false;
    // When set, called by read_mesh on each part's large arrays once they are allocated and
    // before they are filled: the tool passes the platform's advise_filled_in_order, so that
    // the system may back them with large pages (a page fault per 2 MiB instead of per 4 KiB).
    void (*advise_block)(void* block, std::size_t bytes) = nullptr;
};

// The edge_mask bit of a triangle that comes from a degenerate polygon.
inline constexpr std::uint8_t kDegeneratePiece = 0x80;

// The triangles of one image.
struct MeshPart {
    // The material's name (kMaterial) or the node's name (kMesh) as the file gives it, possibly
    // empty; "" with kNone.
    std::string name;
    // The material's index in the file (kMaterial), the part's position (kMesh), 0 (kNone):
    // what safe_part_name numbers an empty name by.
    std::size_t index = 0;
    // The material's base colour texture, else its diffuse texture, as the file stores the path;
    // "*N" for the file's embedded texture N (MeshFile::textures); empty when there is none or
    // when the part's materials name different textures.
    std::string texture;
    // Six doubles per triangle, (u, 1 - v) for each corner, u and v exactly as assimp's floats:
    // t = 1 - v puts the texture's top row first.
    std::vector<double> uv;
    // One per triangle: the polygon it comes from, counted from 0 within the part.
    std::vector<std::uint32_t> piece;
    // One per triangle: its area in the mesh's own 3D coordinates (no node transform), from
    // the polygon's positions in the same corners as uv.
    std::vector<double> area3d;
    // One per triangle: bit k (1, 2, 4) set when the triangle's edge k (corner k to corner k + 1,
    // the third corner back to the first) is one of its polygon's authored edges, which run the
    // way the file gives the polygon's corners. Each authored edge is the edge of exactly one
    // triangle; the diagonals of a polygon's triangulation have no bit.
    std::vector<std::uint8_t> edge_mask;
    // Polygons whose UVs have no area, are not finite or cross themselves: they are split as a
    // fan from their first corner instead of by ear clipping. Their triangles have bit 7
    // (kDegeneratePiece) set in edge_mask.
    std::size_t degenerate_polygons = 0;
};

// A texture stored inside the mesh file, named "*N" by the materials that use it.
struct EmbeddedTexture {
    std::string filename;     // the name the file gives it, often empty
    std::string format_hint;  // e.g. "png", "jpg"; for raw texels "rgba8888" and the like
    // A compressed image file when height is 0 (width is then its size in bytes); otherwise
    // width * height texels, 4 bytes each in R, G, B, A order, top row first as assimp gives.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

struct MeshFile {
    // Only parts with at least one triangle, in a fixed order: materials by index (kMaterial),
    // objects in the depth-first order of their first node (kMesh), one part (kNone).
    std::vector<MeshPart> parts;
    // What the caller should tell the user, without the path: e.g. that a mesh lacks the UV
    // set and is left out. Print each as "<path>: <note>".
    std::vector<std::string> notes;
    std::vector<EmbeddedTexture> textures;
};

// Reads the mesh file at path in a child process, so that an importer fault ends only the
// child. On success returns true with *mesh filled (a file with no polygon at all gives no
// part: nothing to draw, no failure). On failure returns false with the message in *err,
// without the path (print "<path>: <err>"):
//   - the importer's own message for a file it refuses;
//   - "the importer crashed" when the child died by a signal;
//   - "the importer took longer than N s" when the time limit ran out;
//   - "this format names no UV sets, use -uv N" for a UV set by name in a format other than
//     FBX;
//   - "no mesh has UV set N" (or "no mesh has UV set \"NAME\"") when meshes with polygons exist
//     but none has the set; meshes without it otherwise only give a note;
//   - "not a regular file" for a folder, a FIFO or a device.
// *out_of_memory is set when the failure was running out of memory (in the importer or here):
// the caller may retry the file alone. Never throws.
bool read_mesh(const std::string& path, const MeshReadOptions& options, MeshFile* mesh,
               std::string* err, bool* out_of_memory);

// The same reading in this process, without the child (the child itself reads into the pipe
// with read_mesh_into, mesh/mesh_sink.h); for tests and the fuzz target. May throw
// std::bad_alloc.
bool read_mesh_here(const std::string& path, const MeshReadOptions& options, MeshFile* mesh,
                    std::string* err, bool* out_of_memory);

// The heap that read_mesh's child sets aside for importing the file at path (see
// set_aside_heap_in_large_pages, mesh/isolated_run.h): 64 MiB and 8 bytes a byte of the file.
// The importers hold a few times the file at their peak (OBJ's about 4.5 times, binary glTF's
// 4, on the benchmark's million-triangle grid); an import that needs more takes the rest as
// usual.
std::size_t import_heap_bytes(const std::string& path);

}  // namespace ostrel
