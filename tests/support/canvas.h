// A whole pixel block, as the plain reference rendering draws on and reduces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "render/coverage_reducer.h"  // kBytesPerPixel

namespace ostrel::test {

struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};

// Owns a pixel block obtained from the C allocator (zero-filled, so a fresh block costs no
// page touches until it is drawn on).
using PixelBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// width × height pixels, 4 bytes each in the order R, G, B, A, rows top to bottom with no gap
// between them: the stride is width × 4 bytes and pixel (x, y) lies at byte 4 × (y × width + x).
// A new canvas is transparent black. Byte offsets are formed at 64-bit width.
struct Canvas {
    int width = 0;
    int height = 0;
    PixelBuffer pixels;
};

// The byte count of a width × height block, or 0 when either side is 0 or less. Sets *fits to
// false when the count does not fit a size_t.
std::size_t canvas_byte_count(int width, int height, bool* fits);

// A zero-filled width × height block (sides of 0 or less give an empty, still allocated block).
// Returns null, with errno set to ENOMEM, when the block cannot be allocated.
PixelBuffer allocate_pixels(int width, int height);

}  // namespace ostrel::test
