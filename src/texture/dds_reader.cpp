// DDS reading: the DX9 header and its DX10 extension, the top mip level of the first array
// slice or cube face, uncompressed 8-bit channel layouts and the BC1 to BC7 block formats.
#include <cstdio>
#include <cstring>

#include "texture/bc_blocks.h"
#include "texture/texture_decoders.h"

namespace ostrel::texture_detail {
namespace {

constexpr std::size_t kMagicSize = 4;
constexpr std::size_t kHeaderSize = 124;
constexpr std::size_t kDx10HeaderSize = 20;

// Pixel-format flags.
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;

// Assembles the bytes one by one, so p needs no alignment and the host's byte order does not
// matter: 7c 00 00 00 gives 124.
std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Packs a four-letter literal in the order read_u32 gives for the same bytes in the data, so the
// two compare directly: "DXT1" is 0x31545844. The cast through unsigned char keeps a high byte
// from being sign-extended over its neighbours.
constexpr std::uint32_t fourcc(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24);
}

enum class BlockFormat { kBc1, kBc2, kBc3, kBc4, kBc5, kBc6h, kBc7 };

struct BlockLayout {
    BlockFormat format;
    // Passed on for BC4, BC5 and BC6H; the other decoders take no such flag.
    bool is_signed = false;
    bool premultiplied = false;  // DXT2 and DXT4 store colour multiplied by alpha
};

// Where each output channel comes from in an uncompressed pixel: a byte offset within the pixel,
// or -1 for a constant (0 for colour, 255 for alpha). grey copies channel 0 into G and B.
struct PixelLayout {
    int bytes_per_pixel = 4;
    // In R, G, B, A order. Each offset must be below bytes_per_pixel, or the last pixel would read
    // past the data that decode_dds has measured.
    int offset[4] = {0, 1, 2, 3};
    bool grey = false;
};

// The pixel format, as read from the header: one of the two layouts, or the words that name it
// in the refusal.
struct DdsFormat {
    // Chooses which of block and pixel applies; the other keeps its defaults and is not used.
    bool compressed = false;
    BlockLayout block{BlockFormat::kBc1};
    PixelLayout pixel;
    // Tested before the layouts, which hold mere defaults when this is set.
    std::string unsupported;  // non-empty when the format cannot be decoded
};

std::string describe_fourcc(std::uint32_t code) {
    char text[5] = {};
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        // The fifth byte of text stays 0 and ends the string. Bytes from 0x80 up fail the next
        // test whether char is signed (negative, below 0x20) or unsigned (above 0x7e).
        text[i] = static_cast<char>((code >> (8 * i)) & 0xff);
        if (text[i] < 0x20 || text[i] > 0x7e) printable = false;
    }
    if (printable) return std::string("FourCC '") + text + "'";
    // A code with unprintable bytes is shown as a number: the bytes 6f 00 00 00 give "FourCC 111".
    return "FourCC " + std::to_string(code);
}

DdsFormat block_format(BlockFormat format, bool is_signed = false, bool premultiplied = false) {
    DdsFormat result;
    result.compressed = true;
    result.block = {format, is_signed, premultiplied};
    return result;
}

DdsFormat pixel_format(int bytes_per_pixel, int r, int g, int b, int a, bool grey = false) {
    DdsFormat result;
    result.pixel.bytes_per_pixel = bytes_per_pixel;
    result.pixel.offset[0] = r;
    result.pixel.offset[1] = g;
    result.pixel.offset[2] = b;
    result.pixel.offset[3] = a;
    result.pixel.grey = grey;
    return result;
}

// The typeless, UNORM and sRGB variants of a format share a layout, so sRGB values are passed
// through without conversion. A number not listed comes back with unsupported set, which the
// caller turns into the error.
DdsFormat dxgi_format(std::uint32_t dxgi) {
    switch (dxgi) {
        case 27: case 28: case 29: return pixel_format(4, 0, 1, 2, 3);   // R8G8B8A8
        case 87: case 90: case 91: return pixel_format(4, 2, 1, 0, 3);   // B8G8R8A8
        // The fourth byte is padding, so alpha is the constant 255 whatever that byte holds.
        case 88: case 92: case 93: return pixel_format(4, 2, 1, 0, -1);  // B8G8R8X8
        case 60: case 61: return pixel_format(1, 0, -1, -1, -1, true);   // R8
        // Colour has no source here and comes out as 0: black pixels carrying the stored alpha.
        case 65: return pixel_format(1, -1, -1, -1, 0);                  // A8
        case 70: case 71: case 72: return block_format(BlockFormat::kBc1);
        case 73: case 74: case 75: return block_format(BlockFormat::kBc2);
        case 76: case 77: case 78: return block_format(BlockFormat::kBc3);
        case 79: case 80: return block_format(BlockFormat::kBc4);
        case 81: return block_format(BlockFormat::kBc4, true);
        case 82: case 83: return block_format(BlockFormat::kBc5);
        case 84: return block_format(BlockFormat::kBc5, true);
        case 94: case 95: return block_format(BlockFormat::kBc6h);
        case 96: return block_format(BlockFormat::kBc6h, true);
        case 97: case 98: case 99: return block_format(BlockFormat::kBc7);
        default: break;
    }
    DdsFormat result;
    result.unsupported = "DXGI " + std::to_string(dxgi);
    return result;
}

// DXT2 and DXT4 have the block layouts of DXT3 and DXT5 and differ just in the premultiplied flag.
// "DX10" is not expected here, as read_format handles it first.
DdsFormat fourcc_format(std::uint32_t code) {
    if (code == fourcc("DXT1")) return block_format(BlockFormat::kBc1);
    if (code == fourcc("DXT2")) return block_format(BlockFormat::kBc2, false, true);
    if (code == fourcc("DXT3")) return block_format(BlockFormat::kBc2);
    if (code == fourcc("DXT4")) return block_format(BlockFormat::kBc3, false, true);
    if (code == fourcc("DXT5")) return block_format(BlockFormat::kBc3);
    if (code == fourcc("ATI1") || code == fourcc("BC4U")) return block_format(BlockFormat::kBc4);
    if (code == fourcc("BC4S")) return block_format(BlockFormat::kBc4, true);
    if (code == fourcc("ATI2") || code == fourcc("BC5U")) return block_format(BlockFormat::kBc5);
    if (code == fourcc("BC5S")) return block_format(BlockFormat::kBc5, true);
    DdsFormat result;
    result.unsupported = describe_fourcc(code);
    return result;
}

// The byte of a pixel that a mask selects, when it selects exactly one whole byte within
// bytes_per_pixel bytes: 0 to 3, -1 for an empty mask, -2 for anything else.
int mask_byte(std::uint32_t mask, int bytes_per_pixel) {
    if (mask == 0) return -1;
    // With 3 or 4 bytes a pixel, 0x00ff0000 gives 2; with 2 bytes it lies outside the pixel and
    // gives -2. A 5-bit mask such as 0xf800 also gives -2, which is how 5-6-5 pixels are refused.
    for (int i = 0; i < bytes_per_pixel; ++i) {
        if (mask == (0xffu << (8 * i))) return i;
    }
    return -2;
}

// Masked formats: any arrangement of whole 8-bit channels in 1 to 4 bytes (RGBA, BGRA, BGRX,
// RGB, BGR, luminance with or without alpha, alpha alone).
DdsFormat masked_format(const std::uint8_t* pf) {
    // Within the pixel-format block the flags are at byte 4, the FourCC at 8, the bit count at 12
    // and the R, G, B and A masks from 16.
    const std::uint32_t flags = read_u32(pf + 4);
    const std::uint32_t bit_count = read_u32(pf + 12);
    const std::uint32_t masks[4] = {read_u32(pf + 16), read_u32(pf + 20), read_u32(pf + 24),
                                    read_u32(pf + 28)};
    const bool has_alpha = (flags & (kAlphaPixels | kAlphaOnly)) != 0;
    const bool luminance = (flags & kLuminance) != 0;
    const bool colour = (flags & kRgb) != 0;
    // Alpha alone applies when neither colour nor luminance is flagged; otherwise the alpha-only
    // flag merely marks alpha as present.
    const bool alpha_only = (flags & kAlphaOnly) != 0 && !colour && !luminance;
    if (bit_count % 8 == 0 && bit_count >= 8 && bit_count <= 32) {
        const int bytes = static_cast<int>(bit_count / 8);
        int offsets[4];
        bool whole = true;
        for (int ch = 0; ch < 4; ++ch) {
            offsets[ch] = mask_byte(masks[ch], bytes);
            if (offsets[ch] == -2) whole = false;
        }
        // Without an alpha flag the fourth mask is not used as a source, so the output is opaque.
        if (!has_alpha) offsets[3] = -1;
        if (whole && alpha_only && offsets[3] >= 0) {
            return pixel_format(bytes, -1, -1, -1, offsets[3]);
        }
        // Luminance is stored under the red mask; the grey flag then copies it to green and blue.
        if (whole && luminance && !colour && offsets[0] >= 0) {
            return pixel_format(bytes, offsets[0], -1, -1, offsets[3], true);
        }
        // All three colour channels need a byte of their own mask. BGRA masks 0x00ff0000,
        // 0x0000ff00, 0x000000ff and 0xff000000 give the offsets 2, 1, 0 and 3.
        if (whole && colour && offsets[0] >= 0 && offsets[1] >= 0 && offsets[2] >= 0) {
            return pixel_format(bytes, offsets[0], offsets[1], offsets[2], offsets[3]);
        }
    }
    char text[128];
    // Reached when no layout fits. The raw numbers go into the refusal so that the format can be
    // identified; at their longest they take 83 characters.
    std::snprintf(text, sizeof text, "%u-bit, flags 0x%x, masks 0x%08x 0x%08x 0x%08x 0x%08x",
                  static_cast<unsigned>(bit_count), static_cast<unsigned>(flags),
                  static_cast<unsigned>(masks[0]), static_cast<unsigned>(masks[1]),
                  static_cast<unsigned>(masks[2]), static_cast<unsigned>(masks[3]));
    DdsFormat result;
    result.unsupported = text;
    return result;
}

void decode_block(const BlockLayout& layout, const std::uint8_t* block, std::uint8_t* out) {
    switch (layout.format) {
        case BlockFormat::kBc1: decode_bc1_block(block, out); break;
        case BlockFormat::kBc2: decode_bc2_block(block, out); break;
        case BlockFormat::kBc3: decode_bc3_block(block, out); break;
        case BlockFormat::kBc4: decode_bc4_block(block, layout.is_signed, out); break;
        case BlockFormat::kBc5: decode_bc5_block(block, layout.is_signed, out); break;
        case BlockFormat::kBc6h: decode_bc6h_block(block, layout.is_signed, out); break;
        case BlockFormat::kBc7: decode_bc7_block(block, out); break;
    }
    // Must follow the whole block's decoding, because the division needs each pixel's final alpha.
    if (layout.premultiplied) unpremultiply_block(out);
}

// Decodes the blocks row of blocks by row, cropping the last ones to the image. The caller has
// checked that data holds every block.
void decode_blocks(const BlockLayout& layout, const std::uint8_t* data, TextureImage* image) {
    const std::size_t block_bytes =
        layout.format == BlockFormat::kBc1 || layout.format == BlockFormat::kBc4 ? 8 : 16;
    // Rounds up, since a partial block is stored whole: a width of 5 takes two blocks.
    const int blocks_wide = (image->width + 3) / 4;
    const int blocks_high = (image->height + 3) / 4;
    std::uint8_t pixels[64];
    for (int by = 0; by < blocks_high; ++by) {
        for (int bx = 0; bx < blocks_wide; ++bx) {
            decode_block(layout, data, pixels);
            // Advances by a whole block even where the image uses part of it, as edge blocks are
            // stored in full.
            data += block_bytes;
            for (int y = 0; y < 4 && 4 * by + y < image->height; ++y) {
                // Limits the copy to the pixels left in the row. For a width of 5, the second
                // block gives 5 - 4 = 1 column; copying all 4 would run into the next row, or past
                // the buffer on the last one.
                const int columns = image->width - 4 * bx < 4 ? image->width - 4 * bx : 4;
                const std::size_t row = static_cast<std::size_t>(4 * by + y);
                std::uint8_t* target = image->rgba.data() +
                                       4 * (row * static_cast<std::size_t>(image->width) +
                                            static_cast<std::size_t>(4 * bx));
                // pixels holds four rows of 16 bytes, whereas the target row is as wide as the
                // image, so each row is copied on its own.
                std::memcpy(target, pixels + 16 * y, static_cast<std::size_t>(4 * columns));
            }
        }
    }
}

void decode_pixels(const PixelLayout& layout, const std::uint8_t* data, TextureImage* image) {
    const std::size_t count =
        static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    std::uint8_t* out = image->rgba.data();
    // Rows are read back to back with no padding between them, which matches the size that
    // decode_dds checks.
    for (std::size_t i = 0; i < count; ++i, data += layout.bytes_per_pixel, out += 4) {
        for (int ch = 0; ch < 4; ++ch) {
            const int offset = layout.offset[ch];
            out[ch] = offset >= 0 ? data[offset] : ch == 3 ? 255 : 0;
        }
        // Runs after the channel loop, because out[0] must be set and the zeros put in G and B
        // must be replaced.
        if (layout.grey) out[1] = out[2] = out[0];
    }
}

// The image's pixel format from the pixel-format block at pf, reading the DX10 header after the
// main one when the FourCC asks for it. Sets *data_offset to where the pixels start.
bool read_format(const std::uint8_t* data, std::size_t size, DdsFormat* format,
                 std::size_t* data_offset, std::string* err) {
    // The pixel-format block starts 72 bytes into the header, at byte 76 of the data.
    const std::uint8_t* pf = data + kMagicSize + 72;
    const std::uint32_t flags = read_u32(pf + 4);
    *data_offset = kMagicSize + kHeaderSize;
    // Without the FourCC flag the masks describe the pixels; with it they are ignored.
    if ((flags & kFourCc) == 0) {
        *format = masked_format(pf);
        return true;
    }
    const std::uint32_t code = read_u32(pf + 8);
    if (code != fourcc("DX10")) {
        *format = fourcc_format(code);
        return true;
    }
    // The subtraction cannot wrap: decode_dds has already required the 128 bytes that *data_offset
    // counts here.
    if (size - *data_offset < kDx10HeaderSize) {
        *err = "DDS data is cut short: the DX10 header is incomplete";
        return false;
    }
    *format = dxgi_format(read_u32(data + *data_offset));
    *data_offset += kDx10HeaderSize;
    return true;
}

}  // namespace

bool decode_dds(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err) {
    // Every fixed-offset read of the main header below depends on this check.
    if (size < kMagicSize + kHeaderSize) {
        *err = "DDS data is cut short: the header is incomplete";
        return false;
    }
    // Both structures store their own size, 124 and 32, at the start; any other value means the
    // fields would not be where they are read.
    if (read_u32(data + 4) != kHeaderSize || read_u32(data + 4 + 72) != 32) {
        *err = "DDS header is not valid (wrong header or pixel-format size)";
        return false;
    }
    // Height comes before width in the header.
    const std::uint32_t height = read_u32(data + 12);
    const std::uint32_t width = read_u32(data + 16);
    // Also keeps columns from being 0 in the division further down.
    if (width == 0 || height == 0) {
        *err = "DDS image is empty (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    // Compared as unsigned, so max_side must not be negative. Passing this test is what makes the
    // later casts of width and height to int lossless.
    if (width > static_cast<std::uint32_t>(max_side) ||
        height > static_cast<std::uint32_t>(max_side)) {
        *err = "DDS image is too large (" + std::to_string(width) + "x" + std::to_string(height) +
               ", the limit is " + std::to_string(max_side) + " a side)";
        return false;
    }
    DdsFormat format;
    std::size_t offset = 0;
    // Moves offset past whichever headers are present. An unsupported format is not a failure at
    // this point; it is reported through the string tested next.
    if (!read_format(data, size, &format, &offset, err)) return false;
    if (!format.unsupported.empty()) {
        *err = "DDS format " + format.unsupported + " is not supported";
        return false;
    }

    // What the top level needs, compared by division so that nothing can wrap.
    const std::size_t available = size - offset;
    std::size_t unit_bytes;  // bytes per block or per pixel
    std::size_t columns;     // blocks or pixels a row
    std::size_t rows;
    if (format.compressed) {
        const BlockFormat f = format.block.format;
        unit_bytes = f == BlockFormat::kBc1 || f == BlockFormat::kBc4 ? 8 : 16;
        columns = (width + 3) / 4;
        rows = (height + 3) / 4;
    } else {
        unit_bytes = static_cast<std::size_t>(format.pixel.bytes_per_pixel);
        columns = width;
        rows = height;
    }
    // Dividing step by step and rounding down gives the same answer as comparing against the
    // product. A 5x5 BC1 image needs 2 × 2 blocks of 8 bytes: 32 bytes give 4, then 2, and pass;
    // 31 give 3, then 1, and are refused.
    if (available / unit_bytes / columns < rows) {
        const std::uint64_t needed = static_cast<std::uint64_t>(unit_bytes) * columns * rows;
        *err = "DDS data is cut short: " + std::to_string(width) + "x" + std::to_string(height) +
               " needs " + std::to_string(needed) + " bytes of pixel data, " +
               std::to_string(available) + " are left";
        return false;
    }
    // Comes after the size check, so that no pixel memory is requested for an image whose data is
    // not there.
    if (!allocate_pixels(static_cast<int>(width), static_cast<int>(height), image, err)) {
        return false;
    }
    if (format.compressed) {
        // Neither decoder reports failure, as everything they depend on has been checked. Bytes
        // beyond the top level, such as smaller mips or further faces, are left unread.
        decode_blocks(format.block, data + offset, image);
    } else {
        decode_pixels(format.pixel, data + offset, image);
    }
    return true;
}

}  // namespace ostrel::texture_detail
