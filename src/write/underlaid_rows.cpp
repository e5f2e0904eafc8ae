// Streaming the composite of the wireframe over its texture: each output row is the wireframe's
// row laid over the resampled texture's row, straight-alpha "over" rounded half up.
#include "write/underlaid_rows.h"

#include <cstring>

namespace ostrel {

UnderlaidRows::UnderlaidRows(RowSource& wire, const TextureImage& texture, int width,
                             int height, TextureAlpha alpha)
    : wire_(wire),
      texture_(texture, width, height),
      alpha_(alpha),
      row_(static_cast<std::size_t>(width) * 4) {}

const std::uint8_t* UnderlaidRows::next_row() {
    const std::uint8_t* wire = wire_.next_row();
    const std::uint8_t* texture = texture_.next_row();
    // The writer asks for exactly height rows; past them there is nothing to lay over.
    if (texture == nullptr) return wire;
    composite_over_texture(wire, texture, texture_.width(), alpha_, row_.data());
    return row_.data();
}

TextureRows::TextureRows(const TextureImage& texture, int width, int height, TextureAlpha alpha)
    : texture_(texture, width, height),
      alpha_(alpha),
      row_(static_cast<std::size_t>(width) * 4) {}

const std::uint8_t* TextureRows::next_row() {
    const std::uint8_t* texture = texture_.next_row();
    if (texture == nullptr || alpha_ == TextureAlpha::kKeep) return texture;
    std::memcpy(row_.data(), texture, row_.size());
    for (std::size_t i = 3; i < row_.size(); i += 4) row_[i] = 255;
    return row_.data();
}

}  // namespace ostrel
