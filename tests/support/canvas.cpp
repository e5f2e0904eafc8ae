// Allocation of zero-filled pixel blocks with overflow-checked byte counts.
#include "support/canvas.h"

#include <cerrno>
#include <cstdint>

namespace ostrel::test {

std::size_t canvas_byte_count(int width, int height, bool* fits) {
    *fits = true;
    if (width <= 0 || height <= 0) return 0;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Compare by division so that the product itself can never wrap.
    if (w > SIZE_MAX / kBytesPerPixel / h) {
        *fits = false;
        return 0;
    }
    return w * h * kBytesPerPixel;
}

PixelBuffer allocate_pixels(int width, int height) {
    bool fits = true;
    const std::size_t bytes = canvas_byte_count(width, height, &fits);
    if (!fits) {
        errno = ENOMEM;
        return nullptr;
    }
    // calloc(0) may legally return null; one byte keeps "null" meaning "failed".
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) errno = ENOMEM;
    return PixelBuffer(static_cast<std::uint8_t*>(block));
}

}  // namespace ostrel::test
