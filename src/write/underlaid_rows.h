// The rows of an image with a texture under its lines: the wireframe's rows laid over the
// texture's, resampled to the output's size one row at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "texture/texture_composite.h"
#include "texture/texture_resampler.h"
#include "write/row_source.h"

namespace ostrel {

// Pulls one row from `wire` and one from the texture resampled to width × height, and gives
// their composite (texture/texture_composite: the texture opaque, or with its alpha kept).
// Holds one output row and the resampler's row buffers, never a second whole image. `wire` and
// `texture` must outlive it; `wire` must give width × 4 bytes a row. May throw std::bad_alloc
// when built, never afterwards.
class UnderlaidRows final : public RowSource {
public:
    UnderlaidRows(RowSource& wire, const TextureImage& texture, int width, int height,
                  TextureAlpha alpha);

    const std::uint8_t* next_row() override;

private:
    RowSource& wire_;
    TextureResampler texture_;
    TextureAlpha alpha_;
    std::vector<std::uint8_t> row_;
};

// The texture alone, resampled to width × height, as rows: its alpha as stored with
// TextureAlpha::kKeep, 255 everywhere with kIgnore (the picture an SVG document puts under its
// lines). `texture` must outlive it.
class TextureRows final : public RowSource {
public:
    TextureRows(const TextureImage& texture, int width, int height, TextureAlpha alpha);

    const std::uint8_t* next_row() override;

private:
    TextureResampler texture_;
    TextureAlpha alpha_;
    std::vector<std::uint8_t> row_;
};

}  // namespace ostrel
