// Decoding one 4 × 4 block of the BC1 to BC7 block-compressed formats into 16 RGBA pixels.
#pragma once

#include <cstdint>

namespace ostrel::texture_detail {

// Every decoder reads exactly one block at `block` (8 bytes for BC1 and BC4, 16 for the rest)
// and writes 16 pixels to out: 64 bytes, R, G, B, A each, row by row (pixel (x, y) of the block
// at byte 4 × (4y + x)). Every bit pattern is a valid block; none can fail.

// BC1 (DXT1): colours from two RGB 565 endpoints, expanded by bit replication; the in-between
// colours truncate ((2a + b) / 3, (a + b) / 2). With c0 <= c1 the fourth colour is (0, 0, 0, 0).
void decode_bc1_block(const std::uint8_t* block, std::uint8_t* out);

// BC2 (DXT3): explicit 4-bit alpha, then a BC1 colour block always in its four-colour mode.
void decode_bc2_block(const std::uint8_t* block, std::uint8_t* out);

// BC3 (DXT5): an interpolated alpha block (as BC4 unsigned), then a four-colour BC1 block.
void decode_bc3_block(const std::uint8_t* block, std::uint8_t* out);

// BC4: one interpolated channel shown as grey (v, v, v, 255). Signed blocks have their
// endpoints s (-128..127) mapped to (s + 255) / 2 (63..191, zero at 127) and are then
// interpolated as unsigned ones.
void decode_bc4_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out);

// BC5: two interpolated channels (16 bytes) shown as (R, G, 0, 255), signed as BC4.
void decode_bc5_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out);

// BC6H: HDR colour, unsigned or signed half floats, clamped to 0..1 and scaled to 8 bits
// (rounded to nearest); alpha 255. The reserved modes decode as black.
void decode_bc6h_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out);

// BC7: the eight modes; the reserved mode (a first byte of 0) decodes as (0, 0, 0, 0).
void decode_bc7_block(const std::uint8_t* block, std::uint8_t* out);

// Turns 16 pixels of premultiplied colour (DXT2, DXT4) back into straight colour:
// c × 255 / a rounded to nearest and capped at 255; colour 0 where a is 0.
void unpremultiply_block(std::uint8_t* pixels);

}  // namespace ostrel::texture_detail
