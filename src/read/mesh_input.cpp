// Meshes as inputs: the mesh reader's parts turned into layouts, one per image, named by their
// material or object (made safe for file names and distinct without regard to case).
#include "read/mesh_input.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/platform.h"

#include "mesh/mesh_names.h"
#include "mesh/mesh_reader.h"

namespace ostrel {
namespace {

// Turns one mesh file into layouts, one for each part the reader returns. The reader's options are
// filled from the caller's, and nothing is written to content or file until the read has
// succeeded. Part names are then worked out for the whole list and the embedded textures wrapped
// as shared sources, since the loop over the parts needs both. That loop moves the arrays out of
// each part, so whatever must still read an array or name comes before its move.
MeshReadOptions::Split mesh_split(PartSplit split) {
    switch (split) {
        case PartSplit::kMesh: return MeshReadOptions::Split::kMesh;
        case PartSplit::kNone: return MeshReadOptions::Split::kNone;
        case PartSplit::kMaterial: break;
    }
    return MeshReadOptions::Split::kMaterial;
}

// The material's texture as -under auto finds it: "*N" names the file's embedded texture N
// (an image file's bytes, or texels), anything else a file found from the mesh's folder.
TextureSource material_texture(const std::string& mesh_path, const std::string& name,
                               const std::vector<TextureSource>& embedded) {
    if (name.empty()) return {};
    if (name[0] == '*') {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(name.c_str() + 1, &end, 10);
        // Refuses "*" alone, trailing text as in "*2x", and an index past the end; with two
        // embedded textures "*1" gives the second and "*2" nothing. An overflowing number becomes
        // the largest value, so the range test catches it too.
        if (end == name.c_str() + 1 || *end != '\0' || n >= embedded.size()) return {};
        return embedded[static_cast<std::size_t>(n)];
    }
    TextureSource source;
    source.kind = TextureSource::Kind::kFile;
    // Lets TextureCache::get answer kMissing instead of kFailed when the file does not exist.
    source.optional = true;
    std::string file = name;
#ifndef _WIN32
    // Files written on Windows name their textures with backslashes.
    for (char& c : file) {
        if (c == '\\') c = '/';
    }
#endif
    const bool absolute = !file.empty() && (is_path_separator(file[0]) ||
                                            (file.size() > 1 && file[1] == ':'));
    // A relative name is joined to the mesh's folder: "tex/b.png" beside "models/a.obj" becomes
    // "models/tex/b.png".
    source.path = absolute ? file : mesh_path.substr(0, last_component_start(mesh_path)) + file;
    return source;
}

// The file's embedded textures as texture sources, named "<mesh> *N" in messages.
std::vector<TextureSource> embedded_sources(const std::string& mesh_path,
                                            std::vector<EmbeddedTexture>* textures) {
    std::vector<TextureSource> sources;
    for (std::size_t n = 0; n < textures->size(); ++n) {
        EmbeddedTexture& texture = (*textures)[n];
        TextureSource source;
        source.path = mesh_path + " *" + std::to_string(n);
        // The bytes move into shared ownership, so parts naming the same embedded texture hold one
        // buffer. Its address is part of the cache key, which lets them share one decoded image as
        // well.
        source.bytes =
            std::make_shared<const std::vector<std::uint8_t>>(std::move(texture.bytes));
        // A height of 0 marks the bytes as an encoded image still to be decoded; otherwise they
        // are plain texels of the given size.
        if (texture.height == 0) {
            source.kind = TextureSource::Kind::kMemory;
            source.format_hint = texture.format_hint;
        } else {
            source.kind = TextureSource::Kind::kTexels;
            // Clamped before the cast, as 3000000000 would not fit an int. The clamped 2^30 is
            // still far above the largest side, so copy_texels refuses it.
            source.width = static_cast<int>(std::min<std::uint32_t>(texture.width, 1u << 30));
            source.height = static_cast<int>(std::min<std::uint32_t>(texture.height, 1u << 30));
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace

bool read_mesh_input(const std::string& path, const ReadOptions& options,
                     InputContent* content, InputFile* file, Failures* failures) {
    MeshReadOptions reading;
    reading.uv_index = options.uv_index;
    reading.uv_name = options.uv_name;
    reading.split = mesh_split(options.split);
    reading.advise_block = advise_filled_in_order;
    MeshFile mesh;
    std::string err;
    bool out_of_memory = false;
    if (!read_mesh(path, reading, &mesh, &err, &out_of_memory)) {
        failures->push_back(out_of_memory ? Failure::memory(path) : Failure{path, err});
        return false;
    }
    file->path = path;
    PathInfo info;
    // The identity is set only when the path could be inspected and exists; identified tells
    // readers whether it holds anything.
    file->identified = inspect_path(path.c_str(), &info) && info.exists;
    if (file->identified) file->identity = info.identity;
    content->notes = std::move(mesh.notes);
    std::vector<std::string> names;
    const char* fallback = options.split == PartSplit::kMesh ? "mesh" : "material";
    for (const MeshPart& part : mesh.parts) {
        names.push_back(safe_part_name(part.name, part.index, fallback));
    }
    // Needs the complete list, since a name is distinct only relative to the others; names[p] then
    // belongs to parts[p].
    names = distinct_part_names(names);
    const std::vector<TextureSource> embedded = embedded_sources(path, &mesh.textures);
    content->parts.resize(mesh.parts.size());
    for (std::size_t p = 0; p < mesh.parts.size(); ++p) {
        MeshPart& part = mesh.parts[p];
        Layout& layout = content->parts[p];
        layout.mesh = true;
        layout.texture_size = kMeshImageSize;
        if (mesh.parts.size() > 1) layout.part = std::move(names[p]);
        layout.uv = std::move(part.uv);
        if (part.degenerate_polygons > 0) {
            // One flag per edge_mask entry, allocated only when the part has degenerate polygons.
            // It must be filled before edge_mask is moved away below.
            layout.degenerate_pieces.resize(part.edge_mask.size());
            for (std::size_t t = 0; t < part.edge_mask.size(); ++t) {
                layout.degenerate_pieces[t] = (part.edge_mask[t] & kDegeneratePiece) != 0;
            }
        }
        layout.edge_mask = std::move(part.edge_mask);
        layout.area3d = std::move(part.area3d);
        layout.degenerate_polygons = part.degenerate_polygons;
        // Reads part.texture, so it has to precede the move on the next statement.
        layout.material_texture = material_texture(path, part.texture, embedded);
        layout.texture = std::move(part.texture);
    }
    return true;
}

}  // namespace ostrel
