// BC7 block decoding: the eight modes' endpoints, p-bits and indices read from one little-endian
// bit stream, endpoints expanded by bit replication and mixed with the 6-bit weight tables.
#include <algorithm>
#include <cstring>

#include "texture/bc_blocks.h"
#include "texture/bc_partitions.h"

namespace ostrel::texture_detail {
namespace {

struct Bc7Mode {
    int subsets;
    int partition_bits;
    int rotation_bits;
    int selector_bits;  // mode 4's index selection bit
    int colour_bits;
    int alpha_bits;
    int endpoint_pbits;  // one p-bit per endpoint
    int shared_pbits;    // one p-bit per subset, shared by its two endpoints
    int index_bits;
    int index2_bits;  // the second index set of modes 4 and 5, 0 elsewhere
};

constexpr Bc7Mode kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// Widens an n-bit value (4 to 8 bits) to 8 bits by repeating its top bits in the low ones.
unsigned expand_bits(unsigned value, int bits) {
    value <<= 8 - bits;
    return value | (value >> bits);
}

const unsigned* weights_for(int bits) {
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

int subset_of(const Bc7Mode& mode, unsigned partition, int pixel) {
    if (mode.subsets == 2) return (kPartitions2[partition] >> pixel) & 1;
    if (mode.subsets == 3) return kPartitions3[partition][pixel];
    return 0;
}

bool is_anchor(const Bc7Mode& mode, unsigned partition, int pixel) {
    if (pixel == 0) return true;
    if (mode.subsets == 2) return pixel == kAnchor2[partition];
    if (mode.subsets == 3) {
        return pixel == kAnchor3Second[partition] || pixel == kAnchor3Third[partition];
    }
    return false;
}

}  // namespace

void decode_bc7_block(const std::uint8_t* block, std::uint8_t* out) {
    if (block[0] == 0) {  // reserved mode
        std::memset(out, 0, 64);
        return;
    }
    int mode_number = 0;
    while (((block[0] >> mode_number) & 1) == 0) ++mode_number;
    const Bc7Mode& mode = kModes[mode_number];
    BlockBits bits(block);
    bits.read(mode_number + 1);
    const unsigned partition = bits.read(mode.partition_bits);
    const unsigned rotation = bits.read(mode.rotation_bits);
    const unsigned selector = bits.read(mode.selector_bits);

    // endpoints[subset][end][channel], first as stored, then widened to 8 bits.
    unsigned endpoints[3][2][4] = {};
    for (int ch = 0; ch < 3; ++ch) {
        for (int s = 0; s < mode.subsets; ++s) {
            for (int e = 0; e < 2; ++e) endpoints[s][e][ch] = bits.read(mode.colour_bits);
        }
    }
    for (int s = 0; s < mode.subsets; ++s) {
        for (int e = 0; e < 2; ++e) endpoints[s][e][3] = bits.read(mode.alpha_bits);
    }
    int colour_bits = mode.colour_bits;
    int alpha_bits = mode.alpha_bits;
    if (mode.endpoint_pbits != 0 || mode.shared_pbits != 0) {
        for (int s = 0; s < mode.subsets; ++s) {
            const unsigned shared = mode.shared_pbits != 0 ? bits.bit() : 0;
            for (int e = 0; e < 2; ++e) {
                const unsigned p = mode.shared_pbits != 0 ? shared : bits.bit();
                for (int ch = 0; ch < 4; ++ch) endpoints[s][e][ch] = endpoints[s][e][ch] << 1 | p;
            }
        }
        ++colour_bits;
        if (alpha_bits != 0) ++alpha_bits;
    }
    for (int s = 0; s < mode.subsets; ++s) {
        for (int e = 0; e < 2; ++e) {
            for (int ch = 0; ch < 3; ++ch) {
                endpoints[s][e][ch] = expand_bits(endpoints[s][e][ch], colour_bits);
            }
            endpoints[s][e][3] = alpha_bits != 0 ? expand_bits(endpoints[s][e][3], alpha_bits) : 255;
        }
    }

    unsigned indices[16];
    unsigned indices2[16] = {};
    for (int i = 0; i < 16; ++i) {
        indices[i] = bits.read(mode.index_bits - (is_anchor(mode, partition, i) ? 1 : 0));
    }
    if (mode.index2_bits != 0) {
        for (int i = 0; i < 16; ++i) indices2[i] = bits.read(mode.index2_bits - (i == 0 ? 1 : 0));
    }

    for (int i = 0; i < 16; ++i) {
        const int s = subset_of(mode, partition, i);
        unsigned colour_weight = weights_for(mode.index_bits)[indices[i]];
        unsigned alpha_weight = colour_weight;
        if (mode.index2_bits != 0) {
            alpha_weight = weights_for(mode.index2_bits)[indices2[i]];
            if (selector != 0) {  // mode 4 may swap which index set drives colour and alpha
                colour_weight = weights_for(mode.index2_bits)[indices2[i]];
                alpha_weight = weights_for(mode.index_bits)[indices[i]];
            }
        }
        unsigned pixel[4];
        for (int ch = 0; ch < 4; ++ch) {
            const unsigned w = ch == 3 ? alpha_weight : colour_weight;
            pixel[ch] = ((64 - w) * endpoints[s][0][ch] + w * endpoints[s][1][ch] + 32) >> 6;
        }
        if (rotation != 0) std::swap(pixel[3], pixel[rotation - 1]);
        for (int ch = 0; ch < 4; ++ch) out[4 * i + ch] = static_cast<std::uint8_t>(pixel[ch]);
    }
}

}  // namespace ostrel::texture_detail
