// BC1 to BC5 block decoding: RGB 565 endpoints expanded by bit replication, the in-between
// colours and alphas interpolated with truncating integer division, as common decoders do.
#include "texture/bc_blocks.h"

namespace ostrel::texture_detail {
namespace {

unsigned read_u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Expands 5-6-5 bits to 8 bits each by repeating their top bits in the low ones.
void expand_565(unsigned v, unsigned* rgb) {
    const unsigned r = (v >> 11) & 31;
    const unsigned g = (v >> 5) & 63;
    const unsigned b = v & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The colour half of BC1 to BC3. four_colour forces the four-colour mode, which BC2 and BC3
// always use; otherwise c0 <= c1 selects three colours and transparent black.
void decode_colour(const std::uint8_t* block, bool four_colour, std::uint8_t* out) {
    const unsigned c0 = read_u16(block);
    const unsigned c1 = read_u16(block + 2);
    unsigned palette[4][4];
    expand_565(c0, palette[0]);
    expand_565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    const bool four = four_colour || c0 > c1;
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned a = palette[0][ch];
        const unsigned b = palette[1][ch];
        if (four) {
            palette[2][ch] = (2 * a + b) / 3;
            palette[3][ch] = (a + 2 * b) / 3;
        } else {
            palette[2][ch] = (a + b) / 2;
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
    const std::uint32_t indices = read_u32(block + 4);
    for (int i = 0; i < 16; ++i) {
        const unsigned* colour = palette[(indices >> (2 * i)) & 3];
        for (int ch = 0; ch < 4; ++ch) out[4 * i + ch] = static_cast<std::uint8_t>(colour[ch]);
    }
}

// One interpolated 8-bit channel (BC3's alpha, BC4, either half of BC5), written to every
// fourth byte of out starting at out[0]. Signed endpoints are mapped to 63..191 first.
void decode_channel(const std::uint8_t* block, bool is_signed, std::uint8_t* out) {
    unsigned a0 = block[0];
    unsigned a1 = block[1];
    if (is_signed) {
        // Two's complement -128..127 to (v + 255) / 2, 63..191, as common decoders show signed
        // channels: zero lands at 127 and the ordering of the endpoints is kept.
        a0 = static_cast<unsigned>((static_cast<std::int8_t>(a0) + 255) / 2);
        a1 = static_cast<unsigned>((static_cast<std::int8_t>(a1) + 255) / 2);
    }
    unsigned values[8] = {a0, a1};
    if (a0 > a1) {
        for (unsigned k = 1; k < 7; ++k) values[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (unsigned k = 1; k < 5; ++k) values[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    std::uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) indices |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(values[(indices >> (3 * i)) & 7]);
    }
}

}  // namespace

void decode_bc1_block(const std::uint8_t* block, std::uint8_t* out) {
    decode_colour(block, false, out);
}

void decode_bc2_block(const std::uint8_t* block, std::uint8_t* out) {
    decode_colour(block + 8, true, out);
    for (int i = 0; i < 16; ++i) {
        const unsigned nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
        out[4 * i + 3] = static_cast<std::uint8_t>(nibble * 17);
    }
}

void decode_bc3_block(const std::uint8_t* block, std::uint8_t* out) {
    decode_colour(block + 8, true, out);
    decode_channel(block, false, out + 3);
}

void decode_bc4_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out) {
    decode_channel(block, is_signed, out);
    for (int i = 0; i < 16; ++i) {
        out[4 * i + 1] = out[4 * i + 2] = out[4 * i];
        out[4 * i + 3] = 255;
    }
}

void decode_bc5_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out) {
    decode_channel(block, is_signed, out);
    decode_channel(block + 8, is_signed, out + 1);
    for (int i = 0; i < 16; ++i) {
        out[4 * i + 2] = 0;
        out[4 * i + 3] = 255;
    }
}

void unpremultiply_block(std::uint8_t* pixels) {
    for (int i = 0; i < 16; ++i) {
        std::uint8_t* p = pixels + 4 * i;
        const unsigned a = p[3];
        for (int ch = 0; ch < 3; ++ch) {
            if (a == 0) {
                p[ch] = 0;
                continue;
            }
            const unsigned c = (p[ch] * 255u + a / 2) / a;
            p[ch] = static_cast<std::uint8_t>(c > 255 ? 255 : c);
        }
    }
}

}  // namespace ostrel::texture_detail
