// Damaged and hostile texture files: every prefix of every sample either refused with a reason
// or decoded exactly as the whole file, headers that claim more pixels than follow refused
// before any pixel buffer is made, and the reasons for what is not a texture at all. Every
// decode reads from an exact-size heap copy, so that the sanitizer build sees any read past
// the end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "texture/texture_reader.h"
#include "texture_test_support.h"

namespace ostrel::test {
namespace {

Bytes random_payload(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(engine() >> 24);
    return bytes;
}

// Small DDS files of every block format and an uncompressed one, 10 × 6 pixels.
std::vector<std::pair<std::string, Bytes>> dds_samples() {
    std::vector<std::pair<std::string, Bytes>> samples;
    const struct {
        const char* fourcc;
        std::uint32_t dxgi;
        int block_bytes;
    } formats[] = {{"DXT1", 0, 8},  {"DXT3", 0, 16}, {"DXT5", 0, 16}, {"ATI1", 0, 8},
                   {"ATI2", 0, 16}, {"DX10", 95, 16}, {"DX10", 98, 16}, {"DX10", 28, 0}};
    std::uint32_t seed = 1;
    for (const auto& f : formats) {
        const std::size_t bytes = f.block_bytes == 0 ? 10 * 6 * 4 : 3 * 2 * f.block_bytes;
        samples.emplace_back(std::string("dds ") + f.fourcc + " " + std::to_string(f.dxgi),
                             make_dds(10, 6, fourcc_format(f.fourcc), f.dxgi,
                                      random_payload(bytes, seed++)));
    }
    return samples;
}

// Every prefix of `whole` is refused with a reason, or decodes to exactly what the whole file
// does; the first half of the file is always refused.
void check_prefixes(const std::string& name, const Bytes& whole) {
    TextureImage full;
    std::string err;
    ASSERT_TRUE(read_exact_copy(whole, &full, &err)) << name << ": " << err;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        TextureImage image;
        err.clear();
        if (read_exact_copy(prefix, &image, &err)) {
            EXPECT_LE(length, whole.size()) << name;
            EXPECT_TRUE(same_pixels(full, image)) << name << " cut to " << length << " bytes";
            EXPECT_GT(length, whole.size() / 2) << name << " cut to " << length << " decoded";
        } else {
            EXPECT_FALSE(err.empty()) << name << " cut to " << length;
            EXPECT_TRUE(image.rgba.empty() && image.width == 0) << name;
        }
    }
}

TEST(Truncation, DdsPrefixesAreRefusedOrWhole) {
    for (const auto& [name, bytes] : dds_samples()) check_prefixes(name, bytes);
}

TEST(Truncation, ImagePrefixesAreRefusedOrWhole) {
    std::string why;
    if (!pil_available(&why)) GTEST_SKIP() << why;
    TempDir dir;
    std::vector<std::string> paths;
    ASSERT_TRUE(pil_samples(dir.path(), &paths));
    for (const std::string& path : paths) check_prefixes(path, read_bytes(path));
}

// Which prefix lengths decode: for the formats whose pixel data ends the file, none but the
// whole file (a DDS, BMP and uncompressed TGA cut by one byte are short of pixels).
TEST(Truncation, OneByteShortIsRefusedWithTheReason) {
    const Bytes dds = dds_samples()[0].second;
    TextureImage image;
    std::string err;
    EXPECT_FALSE(read_exact_copy(Bytes(dds.begin(), dds.end() - 1), &image, &err));
    EXPECT_EQ(err, "DDS data is cut short: 10x6 needs 48 bytes of pixel data, 47 are left");
    EXPECT_FALSE(read_exact_copy(Bytes(dds.begin(), dds.begin() + 100), &image, &err));
    EXPECT_EQ(err, "DDS data is cut short: the header is incomplete");
    const Bytes dx10 = dds_samples()[6].second;
    EXPECT_FALSE(read_exact_copy(Bytes(dx10.begin(), dx10.begin() + 140), &image, &err));
    EXPECT_EQ(err, "DDS data is cut short: the DX10 header is incomplete");
}

void put_u32le(Bytes* bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u16le(Bytes* bytes, std::size_t at, unsigned v) {
    (*bytes)[at] = static_cast<std::uint8_t>(v);
    (*bytes)[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u16be(Bytes* bytes, std::size_t at, unsigned v) {
    (*bytes)[at] = static_cast<std::uint8_t>(v >> 8);
    (*bytes)[at + 1] = static_cast<std::uint8_t>(v);
}

// A PNG's IHDR with new sides and its CRC made right again, so that only the size lies.
Bytes png_with_size(Bytes png, std::uint32_t width, std::uint32_t height) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// The first frame header's offset in a JPEG (SOF0 or SOF2).
std::size_t jpeg_frame_at(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2)) return i;
    }
    return 0;
}

TEST(LyingHeaders, DdsSizesAreRefusedBeforeDecoding) {
    const struct {
        int width, height;
        std::size_t payload;
        const char* reason;
    } cases[] = {
        {16, 16, 64, "DDS data is cut short: 16x16 needs 128 bytes of pixel data, 64 are left"},
        {16384, 16384, 64,
         "DDS data is cut short: 16384x16384 needs 134217728 bytes of pixel data, 64 are left"},
        {16385, 4, 64, "DDS image is too large (16385x4, the limit is 16384 a side)"},
        {4, 0x7fffffff, 64, "DDS image is too large (4x2147483647, the limit is 16384 a side)"},
        {0, 4, 64, "DDS image is empty (0x4)"},
    };
    for (const auto& c : cases) {
        TextureImage image;
        std::string err;
        EXPECT_FALSE(read_exact_copy(make_dds(c.width, c.height, fourcc_format("DXT1"), 0,
                                              Bytes(c.payload)),
                                     &image, &err));
        EXPECT_EQ(err, c.reason);
    }
}

TEST(LyingHeaders, ImageSizesAreRefused) {
    std::string why;
    if (!pil_available(&why)) GTEST_SKIP() << why;
    TempDir dir;
    std::vector<std::string> paths;
    ASSERT_TRUE(pil_samples(dir.path(), &paths));
    const auto sample = [&](const std::string& name) { return read_bytes(dir.file(name)); };

    const Bytes png = sample("png_c6_d8.png");
    Bytes bmp = sample("bmp_RGB.bmp");
    Bytes bmp_tall = bmp;
    put_u32le(&bmp_tall, 22, 50);  // 5 rows stored
    Bytes tga = sample("tga_RGB_bl.tga");
    Bytes tga_wide = tga;
    put_u16le(&tga_wide, 12, 300);  // 11 columns stored
    Bytes tga_rle = sample("tga_RGB_rle_bl.tga");
    put_u16le(&tga_rle, 14, 600);
    Bytes jpeg = sample("jpeg_RGB_s0.jpg");
    const std::size_t frame = jpeg_frame_at(jpeg);
    ASSERT_NE(frame, 0u);
    Bytes jpeg_huge = jpeg;
    put_u16be(&jpeg_huge, frame + 5, 16384);  // height
    put_u16be(&jpeg_huge, frame + 7, 16384);  // width
    Bytes jpeg_wide = jpeg;
    put_u16be(&jpeg_wide, frame + 7, 20000);

    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        // Far more rows than the compressed data could ever hold: refused before decoding.
        {"PNG taller", png_with_size(png, 13, 16000),
         "PNG data is cut short: 13x16000 cannot fit in"},
        {"PNG wider than the limit", png_with_size(png, 16385, 7),
         "PNG image is too large (16385x7, the limit is 16384 a side)"},
        // A few rows more than stored: found when the image data runs out.
        {"PNG 100 rows", png_with_size(png, 13, 100),
         "PNG data is cut short (not enough image data)"},
        // Rows of 27 bytes padded to 28.
        {"BMP taller", bmp_tall, "BMP data is cut short: 9x50 at 24 bits needs 1400 bytes"},
        {"TGA wider", tga_wide, "TGA data is cut short: 300x6 pixels do not fit in"},
        {"TGA run-length taller", tga_rle, "TGA data is cut short: 11x600 pixels do not fit in"},
        {"JPEG 16384 a side", jpeg_huge, "JPEG data is cut short: its frame of 4194304 blocks"},
        {"JPEG wider than the limit", jpeg_wide, "JPEG data is cut short: its frame of"},
    };
    for (const auto& c : cases) {
        TextureImage image;
        std::string err;
        EXPECT_FALSE(read_exact_copy(c.bytes, &image, &err)) << c.name;
        EXPECT_EQ(err.rfind(c.reason, 0), 0u) << c.name << ": " << err;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
    }
}

// The first segment with the given marker in a JPEG: the offset of its 0xff.
std::size_t jpeg_segment_at(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == marker) return i;
    }
    return 0;
}

// Tables and scans that stb_image would take on trust (and then index its arrays with) are
// refused by the structure check first.
TEST(HostileJpeg, TablesAndScansAreCheckedFirst) {
    std::string why;
    if (!pil_available(&why)) GTEST_SKIP() << why;
    TempDir dir;
    std::vector<std::string> paths;
    ASSERT_TRUE(pil_samples(dir.path(), &paths));
    const Bytes jpeg = read_bytes(dir.file("jpeg_RGB_s0.jpg"));
    const std::size_t dht = jpeg_segment_at(jpeg, 0xc4);
    const std::size_t sos = jpeg_segment_at(jpeg, 0xda);
    ASSERT_NE(dht, 0u);
    ASSERT_NE(sos, 0u);

    Bytes too_many_codes = jpeg;  // 255 codes of 16 bits on top of the table's own
    too_many_codes[dht + 5 + 15] = 255;
    Bytes bad_class = jpeg;
    bad_class[dht + 4] = 0x20;
    Bytes undefined_table = jpeg;  // the first component's AC table from slot 3, never defined
    undefined_table[sos + 6] = static_cast<std::uint8_t>((undefined_table[sos + 6] & 0xf0) | 3);
    Bytes stuffed_marker = jpeg;  // a DHT hidden behind fill bytes and a stuffed zero
    const std::size_t end = stuffed_marker.size() - 2;
    stuffed_marker.insert(stuffed_marker.begin() + static_cast<std::ptrdiff_t>(end),
                          {0xff, 0xff, 0x00, 0x12});
    Bytes no_end = jpeg;
    no_end.pop_back();  // the end-of-image marker
    no_end.pop_back();

    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"more than 256 codes", too_many_codes, "JPEG Huffman table is not valid"},
        {"table class 2", bad_class, "JPEG Huffman table is not valid"},
        {"undefined table", undefined_table,
         "JPEG scan header is not valid (or uses an undefined Huffman table)"},
        {"no end marker", no_end, "JPEG data is cut short (no end-of-image marker)"},
    };
    for (const auto& c : cases) {
        TextureImage image;
        std::string err;
        EXPECT_FALSE(read_exact_copy(c.bytes, &image, &err)) << c.name;
        EXPECT_EQ(err, c.reason) << c.name;
    }
    // Fill bytes and a stuffed zero inside the scan data are data, as stb_image reads them.
    TextureImage image;
    std::string err;
    EXPECT_TRUE(read_exact_copy(stuffed_marker, &image, &err)) << err;
}

TEST(NotATexture, ReasonsSayWhatWasFound) {
    TextureImage image;
    std::string err;
    EXPECT_FALSE(read_exact_copy(Bytes(), &image, &err));
    EXPECT_EQ(err, "the file is empty");
    const Bytes text = {'v', ',', '1', '\n', 'x', 'y', 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(read_exact_copy(text, &image, &err));
    EXPECT_EQ(err, "not a DDS, PNG, JPEG, TGA or BMP image");
    // The name ending in .tga asks for the TGA header's fault instead.
    EXPECT_FALSE(read_texture_memory(text.data(), text.size(), "dir/Wing.TGA", &image, &err));
    EXPECT_EQ(err, "TGA header is not valid (type 49, 0 bits a pixel, colour map 44)");
    Bytes dds_header = make_dds(4, 4, fourcc_format("DXT1"), 0, Bytes(8));
    dds_header[4] = 100;
    EXPECT_FALSE(read_exact_copy(dds_header, &image, &err));
    EXPECT_EQ(err, "DDS header is not valid (wrong header or pixel-format size)");
}

TEST(NotATexture, FilesThatCannotBeRead) {
    TempDir dir;
    TextureImage image;
    std::string err;
    EXPECT_FALSE(read_texture_file(dir.file("missing.dds"), &image, &err));
    EXPECT_EQ(err, "No such file or directory");
#ifndef _WIN32
    EXPECT_FALSE(read_texture_file(dir.path(), &image, &err));
    EXPECT_EQ(err, "Is a directory");
#endif
}

}  // namespace
}  // namespace ostrel::test
