// The reference canvas: the byte count guard and zero-filled allocation.
#include "support/canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace ostrel::test {
namespace {

TEST(CanvasByteCount, Table) {
    struct Case {
        int width;
        int height;
        std::uint64_t bytes;  // exact: every int × int × 4 fits 64 bits
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 5, 0},
        {5, 0, 0},
        {-1, 5, 0},
        {5, -1, 0},
        {INT_MIN, INT_MIN, 0},
        {1, 1, 4},
        {3, 2, 24},
        {23170, 23170, 2147395600u},
        {46341, 46341, 8589953124u},  // the int product alone would wrap
        {INT_MAX, 1, 8589934588u},
        {INT_MAX, INT_MAX, 18446744056529682436u},
    };
    for (const Case& c : cases) {
        bool fits = false;
        const std::size_t bytes = canvas_byte_count(c.width, c.height, &fits);
        if (c.bytes <= SIZE_MAX) {
            EXPECT_TRUE(fits) << c.width << "x" << c.height;
            EXPECT_EQ(bytes, c.bytes) << c.width << "x" << c.height;
        } else {
            // Where size_t is narrower, the count is refused rather than wrapped.
            EXPECT_FALSE(fits) << c.width << "x" << c.height;
            EXPECT_EQ(bytes, 0u) << c.width << "x" << c.height;
        }
    }
}

TEST(AllocatePixels, ZeroFilledAndNeverNull) {
    const int sizes[][2] = {{1, 1}, {3, 2}, {7, 5}, {0, 0}, {0, 4}, {-2, 3}};
    for (const auto& size : sizes) {
        const PixelBuffer block = allocate_pixels(size[0], size[1]);
        ASSERT_NE(block, nullptr) << size[0] << "x" << size[1];
        bool fits = false;
        const std::size_t bytes = canvas_byte_count(size[0], size[1], &fits);
        for (std::size_t i = 0; i < bytes; ++i) {
            ASSERT_EQ(block[i], 0) << "byte " << i << " of " << size[0] << "x" << size[1];
        }
    }
}

}  // namespace
}  // namespace ostrel::test
