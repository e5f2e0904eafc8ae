// Writing the final canvas as an 8-bit RGBA PNG through libpng.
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

// Writes a width × height block (stride width × 4 bytes, straight alpha, only read) as a
// non-interlaced 8-bit RGBA PNG with libpng's default compression and filtering and no chunk
// besides IHDR, IDAT and IEND. path "-" means standard output (switched to binary mode where
// streams have one; it is flushed but not closed); any other path is created or truncated.
//
// Reports its own failures on standard error: "<path>: <system message>" when the file cannot
// be created, written, flushed or closed; libpng's own "libpng error: ..." line for an error
// inside libpng. A failed write to a file removes that file if it is a regular file that the
// path names directly (never a device, a pipe or the target of a symbolic link). Returns true
// only when the whole image reached its target.
bool write_png_image(const std::uint8_t* pixels, int width, int height, const char* path);

// The same, with the rows taken from `rows` as libpng needs them, so that the image never has to
// exist whole. The output is opened only once libpng is ready.
bool write_png_rows(RowSource& rows, int width, int height, const char* path);

}  // namespace ostrel
