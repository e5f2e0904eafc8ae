// JPEG, TGA and BMP texture reading through stb_image (only those three decoders built), each
// file's structure checked here first so that stb never sees a header that lies or data that
// stops short: JPEG markers walked to the end-of-image marker, BMP and TGA pixel data measured.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "texture/texture_decoders.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
// stb's memory context leaves its callback fields unset, as they are never read for memory;
// GCC cannot see that once the sanitizers change its inlining, and says they may be used
// uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace ostrel::texture_detail {
namespace {

unsigned read_u16le(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
unsigned read_u16be(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t read_u32le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct StbFree {
    void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
};

// Asks stb for the size first, refuses what is over the limit, then decodes to RGBA.
bool decode_with_stb(const std::uint8_t* data, std::size_t size, int max_side,
                     const char* format_name, TextureImage* image, std::string* err) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        *err = std::string(format_name) + " file is too large";
        return false;
    }
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        *err = std::string(format_name) + " header is not valid (" + stbi_failure_reason() + ")";
        return false;
    }
    if (width < 1 || height < 1 || width > max_side || height > max_side) {
        *err = std::string(format_name) + " image size " + std::to_string(width) + "x" +
               std::to_string(height) + " is refused (the limit is " +
               std::to_string(max_side) + " a side)";
        return false;
    }
    int got_width = 0;
    int got_height = 0;
    const std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(data, length, &got_width, &got_height, &channels, 4));
    if (!pixels) {
        *err = std::string(format_name) + " data is not valid (" + stbi_failure_reason() + ")";
        return false;
    }
    if (got_width != width || got_height != height) {
        *err = std::string(format_name) + " data does not match its header's size";
        return false;
    }
    if (!allocate_pixels(width, height, image, err)) return false;
    std::memcpy(image->rgba.data(), pixels.get(), image->rgba.size());
    return true;
}

// Which Huffman tables the segments so far have defined, by class (DC 0, AC 1) and slot.
struct HuffmanSlots {
    bool defined[2][4] = {};
};

// The Huffman tables of one DHT segment's payload: each a class of 0 or 1, a slot of 0 to 3, and
// at most 256 codes that fit in the segment. stb_image takes the code counts as they come and
// would write past its 257-entry size table otherwise.
bool huffman_tables_hold(const std::uint8_t* payload, std::size_t length, HuffmanSlots* slots) {
    std::size_t pos = 0;
    while (pos < length) {
        if (length - pos < 17) return false;
        const unsigned table_class = payload[pos] >> 4;
        const unsigned slot = payload[pos] & 15;
        if (table_class > 1 || slot > 3) return false;
        std::size_t codes = 0;
        for (int i = 1; i <= 16; ++i) codes += payload[pos + i];
        if (codes > 256 || length - pos - 17 < codes) return false;
        slots->defined[table_class][slot] = true;
        pos += 17 + codes;
    }
    return true;
}

// A scan header's payload: every table the scan decodes with must have been defined before it,
// since stb_image would otherwise look codes up in a table it never filled. DC tables serve the
// scans that start at coefficient 0 (but not DC refinements), AC tables those that end past it.
bool scan_tables_defined(const std::uint8_t* payload, std::size_t length,
                         const HuffmanSlots& slots) {
    if (length < 1) return false;
    const std::size_t components = payload[0];
    if (components < 1 || components > 4 || length < 1 + 2 * components + 3) return false;
    const unsigned start = payload[1 + 2 * components];
    const unsigned end = payload[2 + 2 * components];
    const unsigned high = payload[3 + 2 * components] >> 4;
    for (std::size_t c = 0; c < components; ++c) {
        const unsigned dc = payload[2 + 2 * c] >> 4;
        const unsigned ac = payload[2 + 2 * c] & 15;
        if (start == 0 && high == 0 && (dc > 3 || !slots.defined[0][dc])) return false;
        if (end > 0 && (ac > 3 || !slots.defined[1][ac])) return false;
    }
    return true;
}

// JPEG structure: the segments from the start-of-image marker on, each length within the data,
// a frame header stb can take (1, 3 or 4 components, sampling factors 1, 2 or 4 that divide the
// largest), scans whose entropy-coded data runs to a marker, and an end-of-image marker before
// the data ends, and Huffman tables that stb can build. Every 8 × 8 block of the first component costs at least one bit in some scan
// (a DC code), so scans with fewer bits than that cannot hold the image the frame header
// promises: that refuses headers that lie grossly about the size before anything is allocated.
bool check_jpeg_structure(const std::uint8_t* data, std::size_t size, std::string* err) {
    std::size_t pos = 2;
    bool frame_seen = false;
    std::uint64_t blocks = 0;
    std::uint64_t scan_bytes = 0;
    HuffmanSlots slots;
    for (;;) {
        while (pos < size && data[pos] == 0xff && pos + 1 < size && data[pos + 1] == 0xff) ++pos;
        if (size - pos < 2) {
            *err = "JPEG data is cut short (no end-of-image marker)";
            return false;
        }
        if (data[pos] != 0xff) {
            *err = "JPEG data is not valid (a marker was expected at byte " +
                   std::to_string(pos) + ")";
            return false;
        }
        const unsigned marker = data[pos + 1];
        pos += 2;
        if (marker == 0x00) {
            *err = "JPEG data is not valid (a marker was expected at byte " +
                   std::to_string(pos - 2) + ")";
            return false;
        }
        if (marker == 0xd9) {
            if (!frame_seen) {
                *err = "JPEG data is not valid (no image before the end-of-image marker)";
                return false;
            }
            if (scan_bytes < blocks / 8) {
                *err = "JPEG data is cut short: its frame of " + std::to_string(blocks) +
                       " blocks cannot fit in " + std::to_string(scan_bytes) +
                       " bytes of scan data";
                return false;
            }
            return true;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
        if (size - pos < 2 || read_u16be(data + pos) < 2 || read_u16be(data + pos) > size - pos) {
            *err = "JPEG data is cut short (a segment runs past the end)";
            return false;
        }
        const std::size_t length = read_u16be(data + pos);
        if (marker == 0xc4 && !huffman_tables_hold(data + pos + 2, length - 2, &slots)) {
            *err = "JPEG Huffman table is not valid";
            return false;
        }
        if (marker == 0xda && !scan_tables_defined(data + pos + 2, length - 2, slots)) {
            *err = "JPEG scan header is not valid (or uses an undefined Huffman table)";
            return false;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            // A frame header: precision, height, width, components, then 3 bytes each.
            if (length < 8 || length < 8 + 3 * static_cast<std::size_t>(data[pos + 7])) {
                *err = "JPEG frame header is not valid";
                return false;
            }
            const int components = data[pos + 7];
            if (components != 1 && components != 3 && components != 4) {
                *err = "JPEG with " + std::to_string(components) + " components is not supported";
                return false;
            }
            int max_h = 1;
            int max_v = 1;
            for (int c = 0; c < components; ++c) {
                const int h = data[pos + 9 + 3 * c] >> 4;
                const int v = data[pos + 9 + 3 * c] & 15;
                if ((h != 1 && h != 2 && h != 4) || (v != 1 && v != 2 && v != 4)) {
                    *err = "JPEG sampling factors are not supported";
                    return false;
                }
                max_h = h > max_h ? h : max_h;
                max_v = v > max_v ? v : max_v;
            }
            for (int c = 0; c < components; ++c) {
                const int h = data[pos + 9 + 3 * c] >> 4;
                const int v = data[pos + 9 + 3 * c] & 15;
                if (max_h % h != 0 || max_v % v != 0) {
                    *err = "JPEG sampling factors are not supported";
                    return false;
                }
            }
            frame_seen = true;
            const std::uint64_t height = read_u16be(data + pos + 3);
            const std::uint64_t width = read_u16be(data + pos + 5);
            blocks = ((width + 7) / 8) * ((height + 7) / 8);
        }
        pos += length;
        if (marker != 0xda) continue;
        // Entropy-coded data: runs until a 0xff, after any number of fill 0xffs, is followed by
        // a marker other than stuffing (00) or a restart; stb_image reads it the same way.
        for (;;) {
            if (size - pos < 2) {
                *err = "JPEG data is cut short (no end-of-image marker)";
                return false;
            }
            if (data[pos] == 0xff) {
                std::size_t next = pos + 1;
                while (next < size && data[next] == 0xff) ++next;
                if (next == size) {
                    *err = "JPEG data is cut short (no end-of-image marker)";
                    return false;
                }
                if (data[next] != 0x00 && !(data[next] >= 0xd0 && data[next] <= 0xd7)) {
                    pos = next - 1;  // the marker's own 0xff
                    break;
                }
                scan_bytes += next - pos;
                pos = next;
            }
            ++pos;
            ++scan_bytes;
        }
    }
}

// The byte count a BMP's pixel rows need, stb's way: rows padded to 4 bytes, starting at the
// offset the file header gives. Only the layouts stb reads are let through.
bool check_bmp_structure(const std::uint8_t* data, std::size_t size, std::string* err) {
    if (size < 26) {
        *err = "BMP data is cut short: the header is incomplete";
        return false;
    }
    const std::uint32_t offset = read_u32le(data + 10);
    const std::uint32_t header_size = read_u32le(data + 14);
    if (header_size != 12 && header_size != 40 && header_size != 56 && header_size != 108 &&
        header_size != 124) {
        *err = "BMP header of " + std::to_string(header_size) + " bytes is not supported";
        return false;
    }
    if (size - 14 < header_size) {
        *err = "BMP data is cut short: the header is incomplete";
        return false;
    }
    std::int64_t width;
    std::int64_t height;
    unsigned bits;
    std::uint32_t compression = 0;
    if (header_size == 12) {
        width = read_u16le(data + 18);
        height = read_u16le(data + 20);
        bits = read_u16le(data + 24);
    } else {
        width = static_cast<std::int32_t>(read_u32le(data + 18));
        height = static_cast<std::int32_t>(read_u32le(data + 22));
        bits = read_u16le(data + 28);
        compression = read_u32le(data + 30);
    }
    if (compression != 0 && compression != 3) {
        *err = "BMP compression " + std::to_string(compression) + " is not supported";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        *err = "BMP with " + std::to_string(bits) + " bits a pixel is not supported";
        return false;
    }
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
        *err = "BMP image size " + std::to_string(width) + "x" + std::to_string(height) +
               " is refused (the limit is " + std::to_string(kMaxTextureSide) + " a side)";
        return false;
    }
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t needed = row_bytes * static_cast<std::uint64_t>(height);
    if (offset < 14 + header_size || offset > size || size - offset < needed) {
        *err = "BMP data is cut short: " + std::to_string(width) + "x" + std::to_string(height) +
               " at " + std::to_string(bits) + " bits needs " + std::to_string(needed) +
               " bytes of pixels";
        return false;
    }
    return true;
}

struct TgaHeader {
    unsigned id_length, colour_map_type, image_type;
    unsigned map_first, map_length, map_entry_bits;
    unsigned width, height, bits;
};

TgaHeader read_tga_header(const std::uint8_t* data) {
    return {data[0],
            data[1],
            data[2],
            read_u16le(data + 3),
            read_u16le(data + 5),
            data[7],
            read_u16le(data + 12),
            read_u16le(data + 14),
            data[16]};
}

// The header combinations the TGA reader takes: colour-mapped (types 1 and 9) with 8- or 16-bit
// indices into 15-, 16-, 24- or 32-bit entries; true colour (2 and 10) of 15, 16, 24 or 32
// bits; grey (3 and 11) of 8 bits, or 16 with alpha.
bool tga_header_holds(const TgaHeader& h) {
    const unsigned type = h.image_type & ~8u;
    if (h.image_type > 11 || type < 1 || type > 3) return false;
    if (h.width == 0 || h.height == 0) return false;
    if (type == 1) {
        if (h.colour_map_type != 1 || h.map_length == 0) return false;
        if (h.map_entry_bits != 15 && h.map_entry_bits != 16 && h.map_entry_bits != 24 &&
            h.map_entry_bits != 32) {
            return false;
        }
        return h.bits == 8 || h.bits == 16;
    }
    if (h.colour_map_type != 0) return false;
    if (type == 2) return h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    return h.bits == 8 || h.bits == 16;
}

// Measures the pixel data the way stb reads it: after the 18-byte header, the image id, stb's
// skip of the colour map's first index in bytes, and the map, either width × height pixels or
// run-length packets that cover them. False when the data stops before that.
bool tga_data_is_whole(const TgaHeader& h, const std::uint8_t* data, std::size_t size) {
    std::uint64_t pos = 18 + static_cast<std::uint64_t>(h.id_length);
    if (h.colour_map_type == 1) {
        pos += h.map_first + static_cast<std::uint64_t>(h.map_length) * ((h.map_entry_bits + 7) / 8);
    }
    const std::uint64_t pixel_bytes = (h.bits + 7) / 8;
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    if (pos > size) return false;
    if ((h.image_type & 8) == 0) return (size - pos) / pixel_bytes >= pixels;
    std::uint64_t covered = 0;
    while (covered < pixels) {
        if (pos >= size) return false;
        const unsigned packet = data[pos++];
        const std::uint64_t count = 1 + (packet & 127);
        const std::uint64_t bytes = (packet & 128) != 0 ? pixel_bytes : pixel_bytes * count;
        if (size - pos < bytes) return false;
        pos += bytes;
        covered += count;
    }
    return true;
}

}  // namespace

bool looks_like_tga(const std::uint8_t* data, std::size_t size) {
    return size >= 18 && tga_header_holds(read_tga_header(data));
}

bool decode_jpeg(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                 std::string* err) {
    if (!check_jpeg_structure(data, size, err)) return false;
    return decode_with_stb(data, size, max_side, "JPEG", image, err);
}

bool decode_bmp(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err) {
    if (!check_bmp_structure(data, size, err)) return false;
    return decode_with_stb(data, size, max_side, "BMP", image, err);
}

bool decode_tga(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err) {
    if (size < 18) {
        *err = "TGA data is cut short: the header is incomplete";
        return false;
    }
    const TgaHeader header = read_tga_header(data);
    if (!tga_header_holds(header)) {
        *err = "TGA header is not valid (type " + std::to_string(header.image_type) + ", " +
               std::to_string(header.bits) + " bits a pixel, colour map " +
               std::to_string(header.colour_map_type) + ")";
        return false;
    }
    if (!tga_data_is_whole(header, data, size)) {
        *err = "TGA data is cut short: " + std::to_string(header.width) + "x" +
               std::to_string(header.height) + " pixels do not fit in " + std::to_string(size) +
               " bytes";
        return false;
    }
    return decode_with_stb(data, size, max_side, "TGA", image, err);
}

}  // namespace ostrel::texture_detail
