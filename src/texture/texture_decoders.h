// The readers behind read_texture_memory, one per format family; internal to the texture module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "texture/texture_reader.h"

namespace ostrel::texture_detail {

// Each decodes data[0, size), already known to start with its format's signature (or, for TGA,
// to be meant as one), into *image. Sides above max_side are refused before any pixel buffer is
// allocated. On failure returns false with *err set to the reason; *image may be half filled
// (the caller clears it). None reads outside data[0, size).
bool decode_dds(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err);
bool decode_png(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err);
bool decode_jpeg(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                 std::string* err);
bool decode_bmp(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err);
bool decode_tga(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err);

// True when data[0, size) starts with a TGA header that the TGA reader would take: a known
// image type, colour-map fields that agree with it, and a pixel depth it can decode.
bool looks_like_tga(const std::uint8_t* data, std::size_t size);

// Allocates image->rgba for width × height pixels (sides already checked against the limit).
// Returns false with *err set when the memory cannot be had.
bool allocate_pixels(int width, int height, TextureImage* image, std::string* err);

}  // namespace ostrel::texture_detail
