// Encoding an image, pulled row by row, as an 8-bit RGBA PNG through libpng.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>

#include "png/row_source.h"

namespace ostrel {

// One PNG image's libpng write and info structures, made before anything is written so that a
// failure to make them touches no output.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // False when libpng could not make its structures (memory ran out).
    bool ok() const { return png_ != nullptr && info_ != nullptr; }

    // Writes a non-interlaced width × height 8-bit RGBA PNG with libpng's default compression
    // and filtering and no chunk besides IHDR, IDAT and IEND onto stream (which the caller
    // owns, and flushes), taking the rows from `rows` as libpng needs them, so that the image
    // never has to exist whole. Once per encoder. Returns false, with libpng's own
    // "libpng error: <message>" in *err, when libpng fails (a write that fails inside it
    // included).
    bool encode(RowSource& rows, int width, int height, std::FILE* stream, std::string* err);

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    // libpng's message for the error that ended the image. A plain array: it is filled in the
    // error callback, on the way to a longjmp.
    char message_[256] = {};
};

}  // namespace ostrel
