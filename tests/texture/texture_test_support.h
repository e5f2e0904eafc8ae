// Helpers of the texture reader's tests: python3-pil as the reference decoder, DDS files built
// byte by byte, and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "texture/texture_reader.h"

namespace ostrel::test {

using Bytes = std::vector<std::uint8_t>;

// True when python3 with PIL can be run; otherwise false with *why saying what is missing.
bool pil_available(std::string* why);

// Decodes each file with PIL into *images (same order). Fails the calling test on any error.
testing::AssertionResult pil_decode(const std::vector<std::string>& files,
                                    const std::string& work_dir,
                                    std::vector<TextureImage>* images);

// Writes PIL's small sample PNG, TGA, BMP and JPEG files into folder; returns their paths.
testing::AssertionResult pil_samples(const std::string& folder, std::vector<std::string>* paths);

// The whole file, or empty when it cannot be read.
Bytes read_bytes(const std::string& path);
bool write_bytes(const std::string& path, const Bytes& bytes);

// A DDS file: magic and DX9 header of width × height with the given pixel-format fields, the
// DX10 header when fourcc is "DX10" (with dxgi), then payload.
struct DdsPixelFormat {
    std::uint32_t flags = 0;
    std::uint32_t fourcc = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
};
Bytes make_dds(int width, int height, const DdsPixelFormat& format, std::uint32_t dxgi,
               const Bytes& payload);
DdsPixelFormat fourcc_format(const char* code);  // flags 0x4 with the code
constexpr std::uint32_t kDdsFourCcFlag = 0x4;

// Decodes bytes from an exact-size heap copy (so that the sanitizers catch reads past the end).
bool read_exact_copy(const Bytes& bytes, TextureImage* image, std::string* err);

// Pixel-exact comparison (or within `tolerance` per channel), naming the first difference;
// *largest (optional) receives the largest difference seen.
testing::AssertionResult same_pixels(const TextureImage& expected, const TextureImage& actual,
                                     int tolerance = 0, int* largest = nullptr);

}  // namespace ostrel::test
