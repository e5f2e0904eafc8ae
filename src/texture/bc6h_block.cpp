// BC6H block decoding: the fourteen modes' interleaved endpoint bits gathered by table, deltas
// added to the base endpoint, endpoints unquantized to 16 bits, mixed with the 6-bit weights,
// scaled to half floats (× 31/64, or × 31/32 signed), then clamped to 0..1 and scaled to 8 bits.
#include <cmath>
#include <cstring>

#include "texture/bc_blocks.h"
#include "texture/bc_partitions.h"

namespace ostrel::texture_detail {
namespace {

// The endpoint fields: w is subset 0's first endpoint (the base), x its second, y and z the
// two endpoints of subset 1; d is the partition number.
enum Field : std::uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, D, kFieldCount };

// A run of a field's bits as stored: bit `first` comes first, then on towards bit `last`.
struct Run {
    Field field;
    // first may be greater than last: {RW, 15, 10} stores bit 15 first and bit 10 last.
    std::uint8_t first;
    std::uint8_t last;
};

// One row of the layout table. The mode bits and the runs together must take 82 bits with two
// regions and 65 with one, because the indices follow directly and fill the rest of the 128: 46
// bits (16 × 3 less two anchors) or 63 (16 × 4 less one).
struct Bc6Mode {
    int mode_value;    // the 2 or 5 mode bits as read
    int mode_bits;
    int regions;
    bool transformed;  // x, y and z are deltas from w
    int endpoint_bits;
    // In R, G, B order, since the widths can differ by channel. Read for transformed modes alone;
    // the others store every endpoint at endpoint_bits.
    int delta_bits[3];
    Run runs[24];
    // Must match the runs listed. Unused entries are zero-filled, which reads as {RW, 0, 0}, so
    // running past the count would consume a bit and put it into red.
    int run_count;
};

// The layouts of the fourteen modes, after their mode bits.
const Bc6Mode kModes[14] = {
    {0x00, 2, 2, true, 10, {5, 5, 5},
     {{GY, 4, 4}, {BY, 4, 4}, {BZ, 4, 4}, {RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 4},
      {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1},
      {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}, {D, 0, 4}},
     20},
    {0x01, 2, 2, true, 7, {6, 6, 6},
     {{GY, 5, 5}, {GZ, 4, 4}, {GZ, 5, 5}, {RW, 0, 6}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4},
      {GW, 0, 6}, {BY, 5, 5}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 6}, {BZ, 3, 3}, {BZ, 5, 5},
      {BZ, 4, 4}, {RX, 0, 5}, {GY, 0, 3}, {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3},
      {RY, 0, 5}, {RZ, 0, 5}, {D, 0, 4}},
     24},
    {0x02, 5, 2, true, 11, {5, 4, 4},
     {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 4}, {RW, 10, 10}, {GY, 0, 3}, {GX, 0, 3},
      {GW, 10, 10}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 3}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 0, 3},
      {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}, {D, 0, 4}},
     19},
    {0x06, 5, 2, true, 11, {4, 5, 4},
     {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 10, 10}, {GZ, 4, 4}, {GY, 0, 3},
      {GX, 0, 4}, {GW, 10, 10}, {GZ, 0, 3}, {BX, 0, 3}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 0, 3},
      {RY, 0, 3}, {BZ, 0, 0}, {BZ, 2, 2}, {RZ, 0, 3}, {GY, 4, 4}, {BZ, 3, 3}, {D, 0, 4}},
     21},
    {0x0a, 5, 2, true, 11, {4, 4, 5},
     {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 10, 10}, {BY, 4, 4}, {GY, 0, 3},
      {GX, 0, 3}, {GW, 10, 10}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BW, 10, 10}, {BY, 0, 3},
      {RY, 0, 3}, {BZ, 1, 1}, {BZ, 2, 2}, {RZ, 0, 3}, {BZ, 4, 4}, {BZ, 3, 3}, {D, 0, 4}},
     21},
    {0x0e, 5, 2, true, 9, {5, 5, 5},
     {{RW, 0, 8}, {BY, 4, 4}, {GW, 0, 8}, {GY, 4, 4}, {BW, 0, 8}, {BZ, 4, 4}, {RX, 0, 4},
      {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1},
      {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}, {D, 0, 4}},
     20},
    {0x12, 5, 2, true, 8, {6, 5, 5},
     {{RW, 0, 7}, {GZ, 4, 4}, {BY, 4, 4}, {GW, 0, 7}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 7},
      {BZ, 3, 3}, {BZ, 4, 4}, {RX, 0, 5}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3},
      {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 5}, {RZ, 0, 5}, {D, 0, 4}},
     20},
    {0x16, 5, 2, true, 8, {5, 6, 5},
     {{RW, 0, 7}, {BZ, 0, 0}, {BY, 4, 4}, {GW, 0, 7}, {GY, 5, 5}, {GY, 4, 4}, {BW, 0, 7},
      {GZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 5}, {GZ, 0, 3},
      {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3},
      {D, 0, 4}},
     22},
    {0x1a, 5, 2, true, 8, {5, 5, 6},
     {{RW, 0, 7}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 0, 7}, {BY, 5, 5}, {GY, 4, 4}, {BW, 0, 7},
      {BZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0},
      {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3},
      {D, 0, 4}},
     22},
    {0x1e, 5, 2, false, 6, {6, 6, 6},
     {{RW, 0, 5}, {GZ, 4, 4}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 0, 5}, {GY, 5, 5},
      {BY, 5, 5}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 5}, {GZ, 5, 5}, {BZ, 3, 3}, {BZ, 5, 5},
      {BZ, 4, 4}, {RX, 0, 5}, {GY, 0, 3}, {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3},
      {RY, 0, 5}, {RZ, 0, 5}, {D, 0, 4}},
     24},
    {0x03, 5, 1, false, 10, {10, 10, 10},
     {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 9}, {GX, 0, 9}, {BX, 0, 9}},
     6},
    {0x07, 5, 1, true, 11, {9, 9, 9},
     {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 8}, {RW, 10, 10}, {GX, 0, 8}, {GW, 10, 10},
      {BX, 0, 8}, {BW, 10, 10}},
     9},
    {0x0b, 5, 1, true, 12, {8, 8, 8},
     {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 7}, {RW, 11, 10}, {GX, 0, 7}, {GW, 11, 10},
      {BX, 0, 7}, {BW, 11, 10}},
     9},
    {0x0f, 5, 1, true, 16, {4, 4, 4},
     {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 15, 10}, {GX, 0, 3}, {GW, 15, 10},
      {BX, 0, 3}, {BW, 15, 10}},
     9},
};

// Both widths can be tested in one pass because the 2-bit modes end in 00 or 01 and the 5-bit ones
// in 10 or 11, so at most one row matches a block.
const Bc6Mode* find_mode(const std::uint8_t* block) {
    const int two = block[0] & 3;
    const int five = block[0] & 31;
    for (const Bc6Mode& mode : kModes) {
        if (mode.mode_value == (mode.mode_bits == 2 ? two : five)) return &mode;
    }
    return nullptr;  // one of the reserved 5-bit modes
}

// Masks to the low bits first, so a wrapped sum can be passed as it is. Flipping the sign bit and
// subtracting it gives the signed value: with 5 bits, 31 becomes 15 - 16 = -1, and 15 becomes 31 -
// 16 = 15.
int sign_extend(int value, int bits) {
    const int sign = 1 << (bits - 1);
    value &= (1 << bits) - 1;
    return (value ^ sign) - sign;
}

// An endpoint component of `bits` bits to the 16-bit range the interpolation works in.
int unquantize(int value, int bits, bool is_signed) {
    if (!is_signed) {
        // Zero and the all-ones value are handled apart so that they reach the exact ends of the
        // range. Between them the result is the middle of the value's step: 512 of 10 bits gives
        // (512 × 65536 + 32768) >> 10 = 32800.
        if (bits >= 15 || value == 0) return value;
        if (value == (1 << bits) - 1) return 0xffff;
        return ((value << 16) + 0x8000) >> bits;
    }
    if (bits >= 16) return value;
    const bool negative = value < 0;
    // Works on the magnitude so that positive and negative values scale symmetrically. With 10
    // bits, 511, -511 and -512 all reach the limit of 32767 in magnitude, and 256 gives 16416.
    int magnitude = negative ? -value : value;
    int result;
    if (magnitude == 0) {
        result = 0;
    } else if (magnitude >= (1 << (bits - 1)) - 1) {
        result = 0x7fff;
    } else {
        result = ((magnitude << 15) + 0x4000) >> (bits - 1);
    }
    return negative ? -result : result;
}

// An interpolated 16-bit value to the bits of a half float, then to 8 bits: negative values
// and NaN give 0, values of 1 and above 255, the rest rounded to nearest.
std::uint8_t finish(int value, bool is_signed) {
    unsigned half;
    if (!is_signed) {
        // The scale keeps the largest input finite: 65535 × 31 >> 6 is 31743, or 0x7bff, the
        // greatest finite half float.
        half = static_cast<unsigned>((value * 31) >> 6);
    } else {
        // The sign is moved into bit 15, as half floats store sign and magnitude; the test below
        // then turns any such value into 0.
        half = value < 0 ? 0x8000u | static_cast<unsigned>(((-value) * 31) >> 5)
                         : static_cast<unsigned>((value * 31) >> 5);
    }
    if ((half & 0x8000u) != 0) return 0;
    const int exponent = static_cast<int>((half >> 10) & 31);
    const unsigned mantissa = half & 1023;
    if (exponent == 31) return mantissa != 0 ? 0 : 255;  // NaN, infinity
    // Exponent 0 marks a subnormal, mantissa × 2^-24. Otherwise the implicit leading 1 is restored
    // as bit 10: 0x3800 has exponent 14 and mantissa 0, giving 1024 × 2^-11 = 0.5.
    const float magnitude = exponent == 0
                                ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 1024), exponent - 25);
    if (magnitude >= 1.0f) return 255;
    return static_cast<std::uint8_t>(magnitude * 255.0f);  // truncated, as PIL does
}

}  // namespace

void decode_bc6h_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out) {
    const Bc6Mode* mode = find_mode(block);
    if (mode == nullptr) {
        for (int i = 0; i < 16; ++i) {
            std::memset(out + 4 * i, 0, 3);
            out[4 * i + 3] = 255;
        }
        return;
    }
    BlockBits bits(block);
    // Skips the mode bits, so that the runs start where the table expects them.
    bits.read(mode->mode_bits);
    // Zeroed because the runs set bits by OR, and because one-region modes have no runs for D or
    // the second region's endpoints.
    int fields[kFieldCount] = {};
    for (int r = 0; r < mode->run_count; ++r) {
        const Run& run = mode->runs[r];
        const int step = run.last >= run.first ? 1 : -1;
        // The end test comes after the read, so that last is included and a single-bit run reads
        // one bit in either direction.
        for (int b = run.first;; b += step) {
            fields[run.field] |= static_cast<int>(bits.bit()) << b;
            if (b == run.last) break;
        }
    }

    // endpoints[region][end][channel]
    int endpoints[2][2][3];
    const int epb = mode->endpoint_bits;
    for (int ch = 0; ch < 3; ++ch) {
        int w = fields[RW + ch];
        // Relies on Field listing R, G and B next to each other for each endpoint.
        int others[3] = {fields[RX + ch], fields[RY + ch], fields[RZ + ch]};
        if (is_signed) w = sign_extend(w, epb);
        for (int& v : others) {
            if (mode->transformed) {
                v = sign_extend(v, mode->delta_bits[ch]);
                // Deltas are added at the stored precision, before unquantizing, and the sum wraps
                // to epb bits. With 10 bits, a base of 3 and a delta of -5 give 1022.
                v = (w + v) & ((1 << epb) - 1);
                // The mask dropped the sign, so it is restored from the top bit: a base of 500
                // plus 15 is 515, which becomes -509 in 10 bits.
                if (is_signed) v = sign_extend(v, epb);
            } else if (is_signed) {
                v = sign_extend(v, epb);
            }
        }
        endpoints[0][0][ch] = unquantize(w, epb, is_signed);
        endpoints[0][1][ch] = unquantize(others[0], epb, is_signed);
        endpoints[1][0][ch] = unquantize(others[1], epb, is_signed);
        endpoints[1][1][ch] = unquantize(others[2], epb, is_signed);
    }

    // Five bits, so 0 to 31; it stays 0 in one-region modes, where the partition tables are not
    // consulted.
    const unsigned partition = static_cast<unsigned>(fields[D]);
    const int index_bits = mode->regions == 2 ? 3 : 4;
    const unsigned* weights = mode->regions == 2 ? kWeights3 : kWeights4;
    for (int i = 0; i < 16; ++i) {
        // An anchor pixel's index is stored without its top bit, which is taken as 0. Region 0 has
        // its anchor at pixel 0 and region 1 at the table's position; reading a full index at
        // either would shift every later index by a bit.
        const bool anchor = i == 0 || (mode->regions == 2 && i == kAnchor2[partition]);
        const unsigned index = bits.read(index_bits - (anchor ? 1 : 0));
        const int region = mode->regions == 2 ? (kPartitions2[partition] >> i) & 1 : 0;
        const int w = static_cast<int>(weights[index]);
        for (int ch = 0; ch < 3; ++ch) {
            // The two weights sum to 64, and adding 32 before the shift rounds to nearest.
            // Unsigned endpoints of 65535 reach about 4.2 million, well within an int.
            const int value =
                ((64 - w) * endpoints[region][0][ch] + w * endpoints[region][1][ch] + 32) >> 6;
            out[4 * i + ch] = finish(value, is_signed);
        }
        out[4 * i + 3] = 255;
    }
}

}  // namespace ostrel::texture_detail
