// DDS reading: random BC blocks and uncompressed layouts decoded by the reader and by PIL and
// compared pixel for pixel; the formats PIL lacks checked against hand-worked blocks or against
// the same blocks under the FourCC that PIL reads; refusals named by their format.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "texture/texture_reader.h"
#include "texture_test_support.h"

namespace ostrel::test {
namespace {

constexpr std::uint32_t kDx10 = 0;  // dxgi argument when the header has no DX10 part

// Random blocks from a fixed seed (std::mt19937's output is fixed by the standard).
Bytes random_bytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(engine() >> 24);
    return bytes;
}

enum class ModeSpread { kNone, kBc6h, kBc6hUntransformed, kBc7 };

// Random blocks where block k is made to use mode k mod (number of modes + the reserved ones),
// so that every mode of BC6H and BC7 is present, reserved ones included.
Bytes random_blocks(int width, int height, int block_bytes, ModeSpread spread,
                    std::uint32_t seed) {
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
    Bytes bytes = random_bytes(static_cast<std::size_t>(blocks) * block_bytes, seed);
    static const std::uint8_t kBc6hModes[] = {0x00, 0x01, 0x02, 0x06, 0x0a, 0x0e,
                                              0x12, 0x16, 0x1a, 0x1e, 0x03, 0x07,
                                              0x0b, 0x0f, 0x13, 0x17, 0x1b, 0x1f};
    for (int k = 0; k < blocks; ++k) {
        std::uint8_t& first = bytes[static_cast<std::size_t>(k) * block_bytes];
        if (spread == ModeSpread::kBc7) {
            const int mode = k % 9;  // 8: the reserved mode, a first byte of 0
            first = mode == 8 ? 0 : static_cast<std::uint8_t>((first << (mode + 1)) | (1 << mode));
        } else if (spread == ModeSpread::kBc6hUntransformed) {
            // The two modes whose endpoints are no deltas, and the reserved ones.
            static const std::uint8_t kModes[] = {0x1e, 0x03, 0x13, 0x17, 0x1b, 0x1f};
            first = static_cast<std::uint8_t>((first & ~31) | kModes[k % 6]);
        } else if (spread == ModeSpread::kBc6h) {
            const std::uint8_t mode = kBc6hModes[k % 18];
            const int bits = (mode & 2) != 0 ? 5 : 2;  // 0x00 and 0x01 are the 2-bit modes
            first = static_cast<std::uint8_t>((first & ~((1 << bits) - 1)) | mode);
        }
    }
    return bytes;
}

struct PilCase {
    const char* name;
    const char* fourcc;
    std::uint32_t dxgi;
    int block_bytes;
    ModeSpread spread;
    // BC6H: both truncate the clamped value × 255, but PIL's half-float conversion lands one
    // level lower on a few values just under a step.
    int tolerance;
};

const PilCase kPilCases[] = {
    {"DXT1", "DXT1", kDx10, 8, ModeSpread::kNone, 0},
    {"DXT3", "DXT3", kDx10, 16, ModeSpread::kNone, 0},
    {"DXT5", "DXT5", kDx10, 16, ModeSpread::kNone, 0},
    {"ATI1", "ATI1", kDx10, 8, ModeSpread::kNone, 0},
    {"ATI2", "ATI2", kDx10, 16, ModeSpread::kNone, 0},
    {"BC5S", "BC5S", kDx10, 16, ModeSpread::kNone, 0},
    {"BC5_UNORM", "DX10", 83, 16, ModeSpread::kNone, 0},
    {"BC5_SNORM", "DX10", 84, 16, ModeSpread::kNone, 0},
    {"BC6H_UF16", "DX10", 95, 16, ModeSpread::kBc6h, 1},
    // PIL leaves signed endpoints that a delta takes below zero unextended (they come out as
    // large positives): only the modes without deltas are compared here; the others are checked
    // against hand-worked blocks below.
    {"BC6H_SF16", "DX10", 96, 16, ModeSpread::kBc6hUntransformed, 1},
    {"BC7_UNORM", "DX10", 98, 16, ModeSpread::kBc7, 0},
    {"BC7_UNORM_SRGB", "DX10", 99, 16, ModeSpread::kBc7, 0},
};

// BC7's reserved mode decodes as (0, 0, 0, 0); PIL shows it opaque, (0, 0, 0, 255). Checks
// those blocks here and makes their alpha opaque so that the rest compares with PIL's.
void check_reserved_bc7_blocks(const Bytes& dds, TextureImage* image) {
    const std::size_t data = 4 + 124 + 20;
    const int blocks_wide = (image->width + 3) / 4;
    for (std::size_t k = 0; data + 16 * k < dds.size(); ++k) {
        if (dds[data + 16 * k] != 0) continue;
        const int bx = static_cast<int>(k) % blocks_wide;
        const int by = static_cast<int>(k) / blocks_wide;
        for (int y = 4 * by; y < 4 * by + 4 && y < image->height; ++y) {
            for (int x = 4 * bx; x < 4 * bx + 4 && x < image->width; ++x) {
                std::uint8_t* p = &image->rgba[4 * (static_cast<std::size_t>(y) * image->width + x)];
                EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "reserved block at " << x << ", " << y;
                p[3] = 255;
            }
        }
    }
}

class DdsAgainstPil : public testing::TestWithParam<PilCase> {
protected:
    void SetUp() override {
        std::string why;
        if (!pil_available(&why)) GTEST_SKIP() << why;
    }
};

TEST_P(DdsAgainstPil, RandomBlocksDecodeAsPilDoes) {
    const PilCase& c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Sides that are no multiple of 4, so that the last blocks are cropped.
    std::vector<std::string> files;
    std::vector<TextureImage> ours;
    const int sizes[][2] = {{131, 67}, {5, 3}};
    for (std::size_t s = 0; s < 2; ++s) {
        const int w = sizes[s][0];
        const int h = sizes[s][1];
        const Bytes dds = make_dds(w, h, fourcc_format(c.fourcc), c.dxgi,
                                   random_blocks(w, h, c.block_bytes, c.spread,
                                                 static_cast<std::uint32_t>(1000 + s)));
        files.push_back(dir.file(std::string(c.name) + std::to_string(s) + ".dds"));
        ASSERT_TRUE(write_bytes(files.back(), dds));
        TextureImage image;
        std::string err;
        ASSERT_TRUE(read_exact_copy(dds, &image, &err)) << err;
        if (c.spread == ModeSpread::kBc7) check_reserved_bc7_blocks(dds, &image);
        ours.push_back(std::move(image));
    }
    std::vector<TextureImage> pil;
    ASSERT_TRUE(pil_decode(files, dir.path(), &pil));
    for (std::size_t s = 0; s < files.size(); ++s) {
        int largest = 0;
        EXPECT_TRUE(same_pixels(pil[s], ours[s], c.tolerance, &largest)) << files[s];
        RecordProperty(std::string("largest_difference_") + std::to_string(s), largest);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DdsAgainstPil, testing::ValuesIn(kPilCases),
                         [](const testing::TestParamInfo<PilCase>& info) {
                             return std::string(info.param.name);
                         });

// Uncompressed layouts that PIL reads, described by their masks.
struct MaskCase {
    const char* name;
    std::uint32_t flags;
    std::uint32_t bit_count;
    std::uint32_t masks[4];
};

const MaskCase kMaskCases[] = {
    {"BGRA", 0x41, 32, {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000}},
    {"RGBA", 0x41, 32, {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000}},
    {"BGR", 0x40, 24, {0x00ff0000, 0x0000ff00, 0x000000ff, 0}},
    {"Luminance", 0x20000, 8, {0xff, 0, 0, 0}},
    {"LuminanceAlpha", 0x20001, 16, {0x00ff, 0, 0, 0xff00}},
};

class DdsMasksAgainstPil : public testing::TestWithParam<MaskCase> {
protected:
    void SetUp() override {
        std::string why;
        if (!pil_available(&why)) GTEST_SKIP() << why;
    }
};

TEST_P(DdsMasksAgainstPil, PixelsDecodeAsPilDoes) {
    const MaskCase& c = GetParam();
    TempDir dir;
    DdsPixelFormat format;
    format.flags = c.flags;
    format.bit_count = c.bit_count;
    for (int i = 0; i < 4; ++i) format.masks[i] = c.masks[i];
    const int w = 7;
    const int h = 5;
    const Bytes dds = make_dds(w, h, format, kDx10, random_bytes(w * h * c.bit_count / 8, 7));
    const std::string path = dir.file(std::string(c.name) + ".dds");
    ASSERT_TRUE(write_bytes(path, dds));
    TextureImage ours;
    std::string err;
    ASSERT_TRUE(read_texture_file(path, &ours, &err)) << err;
    std::vector<TextureImage> pil;
    ASSERT_TRUE(pil_decode({path}, dir.path(), &pil));
    EXPECT_TRUE(same_pixels(pil[0], ours));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DdsMasksAgainstPil, testing::ValuesIn(kMaskCases),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DdsDx10, RgbaAgainstPil) {
    std::string why;
    if (!pil_available(&why)) GTEST_SKIP() << why;
    TempDir dir;
    const Bytes dds = make_dds(6, 9, fourcc_format("DX10"), 28, random_bytes(6 * 9 * 4, 3));
    const std::string path = dir.file("rgba.dds");
    ASSERT_TRUE(write_bytes(path, dds));
    TextureImage ours;
    std::string err;
    ASSERT_TRUE(read_texture_file(path, &ours, &err)) << err;
    std::vector<TextureImage> pil;
    ASSERT_TRUE(pil_decode({path}, dir.path(), &pil));
    EXPECT_TRUE(same_pixels(pil[0], ours));
}

// Formats PIL lacks: the DX10 names of BC1 to BC4 (and their typeless and sRGB variants) carry
// the same blocks as the FourCCs PIL reads, so they must decode the same.
struct SameBlocksCase {
    std::uint32_t dxgi;
    const char* fourcc;
    int block_bytes;
};

TEST(DdsDx10, BlockFormatsDecodeAsTheirFourCc) {
    const SameBlocksCase cases[] = {{70, "DXT1", 8},  {71, "DXT1", 8},  {72, "DXT1", 8},
                                    {73, "DXT3", 16}, {74, "DXT3", 16}, {75, "DXT3", 16},
                                    {76, "DXT5", 16}, {77, "DXT5", 16}, {78, "DXT5", 16},
                                    {79, "ATI1", 8},  {80, "ATI1", 8},  {81, "BC4S", 8},
                                    {82, "ATI2", 16}, {83, "BC5U", 16}, {84, "BC5S", 16}};
    for (const SameBlocksCase& c : cases) {
        const Bytes blocks = random_blocks(22, 10, c.block_bytes, ModeSpread::kNone, c.dxgi);
        TextureImage dx10;
        TextureImage dx9;
        std::string err;
        ASSERT_TRUE(read_exact_copy(make_dds(22, 10, fourcc_format("DX10"), c.dxgi, blocks),
                                    &dx10, &err))
            << err;
        ASSERT_TRUE(read_exact_copy(make_dds(22, 10, fourcc_format(c.fourcc), kDx10, blocks),
                                    &dx9, &err))
            << err;
        EXPECT_TRUE(same_pixels(dx9, dx10)) << "DXGI " << c.dxgi << " against " << c.fourcc;
    }
}

// A BC4 block's 3-bit indices 0, 1, …, 7, 0, 1, … packed after the two endpoints.
Bytes bc4_block(std::uint8_t a0, std::uint8_t a1) {
    Bytes block = {a0, a1, 0, 0, 0, 0, 0, 0};
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return block;
}

TEST(DdsHandWorked, SignedBc4) {
    // Signed endpoints s map to (s + 255) / 2: 127 and -127 to 191 and 64; a0 > a1 gives six
    // steps ((7 − k)·191 + k·64) / 7 rounded down: 172, 154, 136, 118, 100, 82.
    const std::uint8_t expected[8] = {191, 64, 172, 154, 136, 118, 100, 82};
    for (const auto& format : {fourcc_format("BC4S"), fourcc_format("DX10")}) {
        TextureImage image;
        std::string err;
        ASSERT_TRUE(read_exact_copy(make_dds(4, 4, format, 81, bc4_block(0x7f, 0x81)), &image,
                                    &err))
            << err;
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t v = expected[i % 8];
            EXPECT_EQ(image.rgba[4 * i], v) << "pixel " << i;
            EXPECT_EQ(image.rgba[4 * i + 1], v);
            EXPECT_EQ(image.rgba[4 * i + 2], v);
            EXPECT_EQ(image.rgba[4 * i + 3], 255);
        }
    }
    // a0 <= a1 (-128 → 63, 0 → 127): four steps ((5 − k)·63 + k·127) / 5 = 75, 88, 101, 114,
    // then 0 and 255.
    const std::uint8_t expected6[8] = {63, 127, 75, 88, 101, 114, 0, 255};
    TextureImage image;
    std::string err;
    ASSERT_TRUE(read_exact_copy(make_dds(4, 4, fourcc_format("BC4S"), kDx10, bc4_block(0x80, 0x00)),
                                &image, &err));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.rgba[4 * i], expected6[i % 8]) << "pixel " << i;
}

// Packs fields into a 128-bit block, the first field in the lowest bits.
class BlockWriter {
public:
    void put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i, ++position_) {
            if ((value >> i) & 1u) block_[position_ / 8] |= static_cast<std::uint8_t>(1 << (position_ % 8));
        }
    }
    Bytes block() const { return block_; }
    int position() const { return position_; }

private:
    Bytes block_ = Bytes(16);
    int position_ = 0;
};

// A BC6H block in mode 0x07 (one region, 11-bit base w, 9-bit deltas): the same base and delta
// in R, G and B; pixel 0 takes index 0 (w), pixel 1 index 8 (weight 34), the rest index 15 (x).
Bytes bc6h_mode7_block(std::uint32_t w, std::uint32_t delta) {
    BlockWriter writer;
    writer.put(0x07, 5);
    for (int ch = 0; ch < 3; ++ch) writer.put(w & 1023, 10);
    for (int ch = 0; ch < 3; ++ch) {
        writer.put(delta & 511, 9);
        writer.put((w >> 10) & 1, 1);
    }
    writer.put(0, 3);
    writer.put(8, 4);
    for (int i = 2; i < 16; ++i) writer.put(15, 4);
    EXPECT_EQ(writer.position(), 128);
    return writer.block();
}

TEST(DdsHandWorked, Bc6hEndpointsFromDeltas) {
    const struct {
        const char* name;
        std::uint32_t dxgi;
        std::uint32_t w;
        std::uint32_t delta;
        std::uint8_t expected[3];  // pixel 0, pixel 1, pixels 2 to 15
    } cases[] = {
        // Signed, w = 300, x = 400: unquantized (v·2^15 + 2^14) >> 10 to 9616 and 12816; the
        // half floats (v·31) >> 5 are 9315 (0.01714) and 12415 (0.14050); × 255 truncated: 4
        // and 35. Pixel 1: (30·9616 + 34·12816 + 32) >> 6 = 11316, half 10962 (0.05328): 13.
        {"signed, positive delta", 96, 300, 100, {4, 13, 35}},
        // Signed, w = 200, delta -256: x = -56, below zero, so clamped to 0; w itself is 0.002
        // (0 after × 255), and pixel 1 mixes them to 0.0001. A decoder that did not sign-extend
        // the sum would read x as 1992, near the top of the range: 255.
        {"signed, sum below zero", 96, 200, 0x100, {0, 0, 0}},
        // The same bits unsigned: x = (200 − 256) mod 2048 = 1992 is near the top, 255; w is
        // ((200·2^16 + 2^15) >> 11 = 6416, half (v·31) >> 6 = 3107 (0.00024): 0; pixel 1:
        // (30·6416 + 34·63760 + 32) >> 6 = 36880, half 17864: above 1, 255.
        {"unsigned, wrapped sum", 95, 200, 0x100, {0, 255, 255}},
    };
    for (const auto& c : cases) {
        TextureImage image;
        std::string err;
        ASSERT_TRUE(read_exact_copy(make_dds(4, 4, fourcc_format("DX10"), c.dxgi,
                                             bc6h_mode7_block(c.w, c.delta)),
                                    &image, &err))
            << err;
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t v = c.expected[i < 2 ? i : 2];
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(image.rgba[4 * i + ch], v) << c.name << ", pixel " << i;
            EXPECT_EQ(image.rgba[4 * i + 3], 255);
        }
    }
}

TEST(DdsHandWorked, PremultipliedDxt2AndDxt4) {
    // Colour endpoint 0x8000 is (132, 0, 0) (red 16 of 31: 16·8 + 16/4), endpoint 1 is black;
    // every index 0. DXT2: explicit alpha 8 (136) for the first eight pixels, 0 for the rest.
    // Straight red is 132·255/136 = 247.5, rounded to 248; colour is 0 where alpha is 0.
    Bytes dxt2 = {0x88, 0x88, 0x88, 0x88, 0, 0, 0, 0, 0x00, 0x80, 0x00, 0x00, 0, 0, 0, 0};
    TextureImage image;
    std::string err;
    ASSERT_TRUE(read_exact_copy(make_dds(4, 4, fourcc_format("DXT2"), kDx10, dxt2), &image, &err))
        << err;
    for (int i = 0; i < 16; ++i) {
        const bool opaque = i < 8;
        EXPECT_EQ(image.rgba[4 * i], opaque ? 248 : 0) << "pixel " << i;
        EXPECT_EQ(image.rgba[4 * i + 1], 0);
        EXPECT_EQ(image.rgba[4 * i + 3], opaque ? 136 : 0);
    }
    // DXT4: alpha endpoints 200 and 100, all indices 0 (alpha 200): 132·255/200 = 168.3 → 168.
    // Green endpoint 0x07e0 alone is 255, capped at 255 after 255·255/200.
    Bytes dxt4 = {200, 100, 0, 0, 0, 0, 0, 0, 0xe0, 0x07, 0x00, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(read_exact_copy(make_dds(4, 4, fourcc_format("DXT4"), kDx10, dxt4), &image, &err))
        << err;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(image.rgba[4 * i], 0);
        EXPECT_EQ(image.rgba[4 * i + 1], 255);
        EXPECT_EQ(image.rgba[4 * i + 3], 200);
    }
    dxt4[9] = 0x80;  // colour endpoint 0x8000: (132, 0, 0)
    dxt4[8] = 0x00;
    ASSERT_TRUE(read_exact_copy(make_dds(4, 4, fourcc_format("DXT4"), kDx10, dxt4), &image, &err));
    EXPECT_EQ(image.rgba[0], 168);
}

TEST(DdsHandWorked, AlphaGreyAndBgrxLayouts) {
    const Bytes pixels = {10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        const char* name;
        DdsPixelFormat format;
        std::uint32_t dxgi;
        int width;
        std::vector<std::uint8_t> expected;
    };
    DdsPixelFormat a8;
    a8.flags = 0x2;
    a8.bit_count = 8;
    a8.masks[3] = 0xff;
    DdsPixelFormat bgrx;
    bgrx.flags = 0x40;
    bgrx.bit_count = 32;
    bgrx.masks[0] = 0xff0000;
    bgrx.masks[1] = 0xff00;
    bgrx.masks[2] = 0xff;
    const Case cases[] = {
        {"A8 masks", a8, kDx10, 8,
         {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0, 50, 0, 0, 0, 60, 0, 0, 0,
          70, 0, 0, 0, 80}},
        {"A8_UNORM", fourcc_format("DX10"), 65, 8,
         {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0, 50, 0, 0, 0, 60, 0, 0, 0,
          70, 0, 0, 0, 80}},
        {"R8_UNORM", fourcc_format("DX10"), 61, 8,
         {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255, 50, 50, 50, 255,
          60, 60, 60, 255, 70, 70, 70, 255, 80, 80, 80, 255}},
        {"B8G8R8X8_UNORM", fourcc_format("DX10"), 88, 2, {30, 20, 10, 255, 70, 60, 50, 255}},
        {"BGRX masks", bgrx, kDx10, 2, {30, 20, 10, 255, 70, 60, 50, 255}},
        {"B8G8R8A8_UNORM", fourcc_format("DX10"), 87, 2, {30, 20, 10, 40, 70, 60, 50, 80}},
    };
    for (const Case& c : cases) {
        TextureImage image;
        std::string err;
        ASSERT_TRUE(read_exact_copy(make_dds(c.width, 1, c.format, c.dxgi, pixels), &image, &err))
            << c.name << ": " << err;
        EXPECT_EQ(image.rgba, c.expected) << c.name;
    }
}

TEST(DdsLayout, TopLevelOfTheFirstSliceIsRead) {
    // Level 0 of slice 0 is 8×4 pixels; after it come level 1 and a second slice, which must
    // not change the result.
    const Bytes level0 = random_bytes(8 * 4 * 4, 11);
    Bytes with_more = level0;
    const Bytes more = random_bytes(4 * 2 * 4 + 8 * 4 * 4, 12);
    with_more.insert(with_more.end(), more.begin(), more.end());
    Bytes dds = make_dds(8, 4, fourcc_format("DX10"), 28, with_more);
    dds[28] = 2;                 // mip levels
    dds[4 + 124 + 12] = 2;       // array size
    TextureImage image;
    std::string err;
    ASSERT_TRUE(read_exact_copy(dds, &image, &err)) << err;
    EXPECT_EQ(image.rgba, level0);
}

TEST(DdsRefusal, UnsupportedFormatsAreNamed) {
    DdsPixelFormat r5g6b5;
    r5g6b5.flags = 0x40;
    r5g6b5.bit_count = 16;
    r5g6b5.masks[0] = 0xf800;
    r5g6b5.masks[1] = 0x07e0;
    r5g6b5.masks[2] = 0x001f;
    DdsPixelFormat d3d_float = fourcc_format("DXT1");
    d3d_float.fourcc = 113;  // a D3DFMT number in place of letters
    const struct {
        DdsPixelFormat format;
        std::uint32_t dxgi;
        const char* reason;
    } cases[] = {
        {fourcc_format("DX10"), 2, "DDS format DXGI 2 is not supported"},
        {fourcc_format("DX10"), 10, "DDS format DXGI 10 is not supported"},
        {fourcc_format("ATC "), kDx10, "DDS format FourCC 'ATC ' is not supported"},
        {d3d_float, kDx10, "DDS format FourCC 113 is not supported"},
        {r5g6b5, kDx10,
         "DDS format 16-bit, flags 0x40, masks 0x0000f800 0x000007e0 0x0000001f 0x00000000 is "
         "not supported"},
    };
    for (const auto& c : cases) {
        TextureImage image;
        std::string err;
        EXPECT_FALSE(read_exact_copy(make_dds(4, 4, c.format, c.dxgi, Bytes(64)), &image, &err));
        EXPECT_EQ(err, c.reason);
        EXPECT_TRUE(image.rgba.empty());
    }
}

}  // namespace
}  // namespace ostrel::test
