// Decoding PNG datastreams with libpng's read API, for checking the tool's output bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int interlace = 0;
    std::vector<std::string> chunks;  // chunk types in stream order, e.g. "IHDR", "IDAT", "IEND"
    // Rows top to bottom exactly as stored, without any transformation: for 8-bit RGBA,
    // width × 4 bytes per row in the order R, G, B, A.
    std::vector<std::uint8_t> pixels;

    // Pixel (x, y) of an 8-bit RGBA image.
    Rgba at(std::uint32_t x, std::uint32_t y) const;
};

// Decodes one complete PNG datastream. Returns false, with libpng's or the structure check's
// reason in *error, when the bytes are not a valid PNG or trail anything after IEND.
bool decode_png(const std::string& bytes, DecodedPng* png, std::string* error);

// Reads a whole file into *bytes; false when it cannot be opened.
bool read_file_bytes(const std::string& path, std::string* bytes);

// Splits concatenated PNG datastreams at each IEND. Returns false, with the reason, when the
// bytes do not consist of whole datastreams one after another.
bool split_png_stream(const std::string& bytes, std::vector<std::string>* streams,
                      std::string* error);

// The PNG file signature, 8 bytes.
const std::string& png_signature();

}  // namespace ostrel::test
