// Fuzz target over the texture reader: any bytes read as a texture from memory, then, when they
// decode, resampled to a size picked by the last two bytes and composited both ways, checking
// what every decode must satisfy (sides within the cap, one buffer of 4 bytes a pixel, a reason
// on every failure, equal-size resampling exact).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "texture/texture_composite.h"
#include "texture/texture_reader.h"
#include "texture/texture_resampler.h"

namespace {

// Textures with larger sides are refused, so that every run stays quick and small.
constexpr int kLargestSide = 512;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "texture fuzzer: %s\n", what);
        std::abort();
    }
}

void resample_and_composite(const ostrel::TextureImage& image, int out_width, int out_height) {
    ostrel::TextureResampler resampler(image, out_width, out_height);
    std::vector<std::uint8_t> wire(static_cast<std::size_t>(out_width) * 4);
    std::vector<std::uint8_t> out(wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) wire[i] = static_cast<std::uint8_t>(i * 37);
    int rows = 0;
    while (const std::uint8_t* row = resampler.next_row()) {
        ostrel::composite_over_texture(wire.data(), row, out_width,
                                       ostrel::TextureAlpha::kIgnore, out.data());
        for (int x = 0; x < out_width; ++x) require(out[4 * x + 3] == 255, "opaque alpha");
        ostrel::composite_over_texture(wire.data(), row, out_width, ostrel::TextureAlpha::kKeep,
                                       out.data());
        ++rows;
    }
    require(rows == out_height, "resampler row count");
}

void check_equal_size(const ostrel::TextureImage& image) {
    ostrel::TextureResampler same(image, image.width, image.height);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = same.next_row();
        require(row != nullptr, "equal-size row missing");
        require(std::memcmp(row, image.rgba.data() + static_cast<std::size_t>(y) * row_bytes,
                            row_bytes) == 0,
                "equal-size resampling changed pixels");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that the sanitizers see any read past the end.
    std::vector<std::uint8_t> bytes(data, data + size);
    ostrel::TextureImage image;
    std::string err;
    const bool ok = ostrel::read_texture_memory(bytes.data(), bytes.size(), "fuzz", &image, &err,
                                                kLargestSide);
    if (!ok) {
        require(!err.empty(), "failure without a reason");
        require(image.width == 0 && image.height == 0 && image.rgba.empty(),
                "failure left pixels");
        return 0;
    }
    require(image.width >= 1 && image.width <= kLargestSide, "width out of range");
    require(image.height >= 1 && image.height <= kLargestSide, "height out of range");
    require(image.rgba.size() ==
                static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4,
            "buffer size");
    check_equal_size(image);
    const int out_width = size >= 1 ? 1 + bytes[size - 1] % 67 : 1;
    const int out_height = size >= 2 ? 1 + bytes[size - 2] % 67 : 1;
    resample_and_composite(image, out_width, out_height);
    return 0;
}
