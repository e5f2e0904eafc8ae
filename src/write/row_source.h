// The interface through which the PNG writer pulls an image's rows.
#pragma once

#include <cstdint>

namespace ostrel {

// Hands an image to the PNG writer one row at a time, top to bottom.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The next row: width × 4 bytes of straight-alpha RGBA, valid until the next call. Must not
    // throw: it runs while libpng is mid-image.
    virtual const std::uint8_t* next_row() = 0;
};

}  // namespace ostrel
