// Reading a texture image (DDS, PNG, JPEG, TGA or BMP) into one straight 8-bit RGBA buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The largest side, in pixels, of a texture the readers accept; larger ones are refused.
constexpr int kMaxTextureSide = 16384;

// A decoded texture: width × height pixels, 4 bytes each in the order R, G, B, A, straight (not
// premultiplied) alpha, rows top to bottom with no gap between them: pixel (x, y) lies at byte
// 4 × (y × width + x). Both sides are 1 to kMaxTextureSide once a reader has filled it.
struct TextureImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes the image held in data[0, size), whose format is told by its leading bytes: "DDS "
// for DDS, the PNG signature, FF D8 FF for JPEG, "BM" for BMP, and otherwise a TGA header that
// holds together (TGA has no signature). name_hint (a file name, or empty) is never used to pick
// the format; it only makes the reason more useful when nothing matches (a name ending in .tga
// gets the TGA header's fault).
//
// On success fills *image (replacing what it held) and returns true. On failure returns false
// with *err set to the reason alone, without the file's name ("DDS data is cut short: ..."),
// and *image left empty. Never reads outside data[0, size): a file that says it holds more
// pixels than it does is refused. Sides above max_side (at most kMaxTextureSide) are refused
// before any pixel buffer is allocated; a smaller max_side keeps the fuzzer's runs small.
bool read_texture_memory(const std::uint8_t* data, std::size_t size, std::string_view name_hint,
                         TextureImage* image, std::string* err,
                         int max_side = kMaxTextureSide);

// Reads the whole file at path (binary, through std::fopen, so that it works the same on every
// platform) and decodes it as read_texture_memory does, with path as the name hint. Fails with
// the system's reason when the file cannot be opened or read.
bool read_texture_file(const std::string& path, TextureImage* image, std::string* err);

}  // namespace ostrel
