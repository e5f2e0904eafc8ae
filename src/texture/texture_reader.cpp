// Texture reading: the whole file read into memory, its format told by its leading bytes, and
// the matching reader run on it.
#include "texture/texture_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "texture/texture_decoders.h"

namespace ostrel {
namespace {

using texture_detail::decode_bmp;
using texture_detail::decode_dds;
using texture_detail::decode_jpeg;
using texture_detail::decode_png;
using texture_detail::decode_tga;
using texture_detail::looks_like_tga;

bool starts_with(const std::uint8_t* data, std::size_t size, const char* magic,
                 std::size_t magic_size) {
    return size >= magic_size && std::memcmp(data, magic, magic_size) == 0;
}

bool ends_with_tga(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    const char* expected = ".tga";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[i]) return false;
    }
    return true;
}

bool decode_by_magic(const std::uint8_t* data, std::size_t size, std::string_view name_hint,
                     int max_side, TextureImage* image, std::string* err) {
    if (starts_with(data, size, "DDS ", 4)) return decode_dds(data, size, max_side, image, err);
    if (starts_with(data, size, "\x89PNG\r\n\x1a\n", 8)) {
        return decode_png(data, size, max_side, image, err);
    }
    if (starts_with(data, size, "\xff\xd8\xff", 3)) {
        return decode_jpeg(data, size, max_side, image, err);
    }
    if (starts_with(data, size, "BM", 2)) return decode_bmp(data, size, max_side, image, err);
    if (looks_like_tga(data, size) || ends_with_tga(name_hint)) {
        return decode_tga(data, size, max_side, image, err);
    }
    if (size == 0) {
        *err = "the file is empty";
    } else {
        *err = "not a DDS, PNG, JPEG, TGA or BMP image";
    }
    return false;
}

// Closes a std::FILE when it goes out of scope.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Reads the whole of an open file into *bytes, in pieces, so that no size has to be asked first.
bool read_whole(std::FILE* file, std::vector<std::uint8_t>* bytes, std::string* err) {
    constexpr std::size_t kPiece = 1 << 16;
    // The largest file worth reading: an uncompressed 16384 × 16384 DDS of 4 bytes a pixel with
    // its whole mip chain (4/3 of 1 GiB) and its headers, with room to spare.
    constexpr std::size_t kLargestFile = (static_cast<std::size_t>(3) << 29) + (1 << 20);
    for (;;) {
        const std::size_t used = bytes->size();
        if (used >= kLargestFile) {
            *err = "the file is too large for a texture";
            return false;
        }
        bytes->resize(used + kPiece);
        const std::size_t got = std::fread(bytes->data() + used, 1, kPiece, file);
        bytes->resize(used + got);
        if (got < kPiece) break;
    }
    if (std::ferror(file) != 0) {
        *err = errno != 0 ? std::strerror(errno) : "read error";
        return false;
    }
    return true;
}

}  // namespace

bool read_texture_memory(const std::uint8_t* data, std::size_t size, std::string_view name_hint,
                         TextureImage* image, std::string* err, int max_side) {
    if (max_side > kMaxTextureSide || max_side < 1) max_side = kMaxTextureSide;
    image->width = 0;
    image->height = 0;
    image->rgba.clear();
    bool ok = false;
    try {
        ok = decode_by_magic(data, size, name_hint, max_side, image, err);
    } catch (const std::bad_alloc&) {
        *err = "out of memory";
        ok = false;
    }
    if (!ok) {
        image->width = 0;
        image->height = 0;
        image->rgba = std::vector<std::uint8_t>();
    }
    return ok;
}

bool read_texture_file(const std::string& path, TextureImage* image, std::string* err) {
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *err = errno != 0 ? std::strerror(errno) : "cannot be opened";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    try {
        if (!read_whole(file.get(), &bytes, err)) return false;
    } catch (const std::bad_alloc&) {
        *err = "out of memory";
        return false;
    }
    return read_texture_memory(bytes.data(), bytes.size(), path, image, err);
}

namespace texture_detail {

bool allocate_pixels(int width, int height, TextureImage* image, std::string* err) {
    // Both sides are at most kMaxTextureSide, so the byte count (at most 2^30) cannot wrap.
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    try {
        image->rgba.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        *err = "out of memory for a " + std::to_string(width) + "x" + std::to_string(height) +
               " texture";
        return false;
    }
    image->width = width;
    image->height = height;
    return true;
}

}  // namespace texture_detail
}  // namespace ostrel
