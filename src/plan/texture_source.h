// What is drawn under an image's lines: the -under option as the command line gives it, and the
// texture source the plan resolves for each image job, a small value that names a file or holds
// the encoded bytes or the texels themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// -under FILE, -under auto and -underalpha.
struct UnderOption {
    enum class Mode {
        kNone,  // no -under: nothing is drawn under the lines
        kFile,  // -under FILE: the same texture under every image
        kAuto,  // -under auto: each image's own texture, found from its input's name
    };
    Mode mode = Mode::kNone;
    std::string file;         // kFile: the path as given
    bool keep_alpha = false;  // -underalpha: the texture's alpha counts; otherwise it is opaque
};

// The texture of one image job, resolved by the plan and decoded by the run's texture cache
// (read/texture_cache). Copying it copies no pixels: in-memory bytes are shared.
struct TextureSource {
    enum class Kind {
        kNone,    // nothing under the lines
        kFile,    // the image file at `path`
        kMemory,  // an image file held in memory (a texture embedded in a mesh): `bytes`
        kTexels,  // width × height straight RGBA texels, 4 bytes each, rows top to bottom: `bytes`
    };
    Kind kind = Kind::kNone;
    // kFile: the file as it is opened. kMemory and kTexels: how messages name the texture (the
    // mesh's path and the texture's name in it, say); also what tells cached textures apart
    // together with the bytes' address.
    std::string path;
    // kMemory: the file's bytes; kTexels: the texels. Shared, never copied, never changed.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // kMemory: the format's usual extension ("png", "jpg", "tga", "dds", "bmp") where the
    // container names one, or empty. Only TGA needs it (it has no signature); the others are
    // told by their leading bytes.
    std::string format_hint;
    int width = 0;  // kTexels
    int height = 0;
    // -under auto: a file that does not exist means the image is drawn without a texture (and
    // a note says so); otherwise it is a failure of the image.
    bool optional = false;
    bool keep_alpha = false;  // -underalpha
    // Kept decoded for the whole run (the explicit -under FILE, which every image takes);
    // otherwise a decoded texture is dropped once no image in progress uses it.
    bool pinned = false;

    bool empty() const { return kind == Kind::kNone; }
};

}  // namespace ostrel

namespace ostrel {

// The name -under auto tries for a layout's image: the layout's path with its ".dds.csv"
// ending made ".dds" ("wing.dds.csv" gives "wing.dds", in the same folder), or for a UDIM tile
// ".<tile>.dds" ("wing.1001.dds"); tile 0 means no tile. Empty for a path without that ending
// (standard input, "-"), which gives no name to try.
std::string auto_texture_name(const std::string& layout_path, int tile);

// The texture under a layout's image (tile 0) or UDIM tile as -under gives it: none, the
// explicit file (pinned, not optional), or the auto name (optional). kNone for -under auto on
// standard input.
TextureSource layout_under_texture(const std::string& layout_path, const UnderOption& under,
                                   int tile);

// The texture under a mesh part's image (tile 0) or UDIM tile: the explicit file, or with
// -under auto the material's texture (`material`, as the reader resolved it), for a tile the
// file named with the tile number in place of "<UDIM>" or "1001" where its name holds one.
TextureSource mesh_under_texture(const TextureSource& material, const UnderOption& under,
                                 int tile);

}  // namespace ostrel
