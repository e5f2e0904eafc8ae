// Encoding an image, pulled row by row, as an 8-bit RGBA PNG through libpng.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "write/row_source.h"

namespace ostrel {

// Why an image could not be encoded.
struct EncodeFailure {
    enum class Kind {
        kWrite,   // the stream refused bytes: system_error says why
        kMemory,  // libpng ran out of memory
        kLibpng,  // any other libpng error: message holds libpng's text
    };
    Kind kind = Kind::kLibpng;
    SystemError system_error;
    std::string message;
};

// Where an encoded PNG goes when it does not go straight onto a stream (into an SVG document's
// base64 text, say).
class PngByteSink {
public:
    virtual ~PngByteSink() = default;
    // Takes the next `size` bytes of the PNG. Returns false with *error set when they cannot be
    // written. Must not throw: it runs while libpng is mid-image.
    virtual bool write(const std::uint8_t* data, std::size_t size, SystemError* error) = 0;
};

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
    // and filtering and no chunk besides IHDR, IDAT and IEND onto stream (which the caller owns,
    // and flushes), taking the rows from `rows` as libpng needs them, so that the image never
    // has to exist whole. Once per encoder. Returns false with *failure set when it fails.
    bool encode(RowSource& rows, int width, int height, std::FILE* stream,
                EncodeFailure* failure);
    // The same, the PNG's bytes handed to sink instead of a stream.
    bool encode(RowSource& rows, int width, int height, PngByteSink& sink,
                EncodeFailure* failure);

    // What libpng's callbacks record. Plain data: it is filled on the way to a longjmp.
    struct LibpngErrorState {
        std::FILE* stream = nullptr;
        PngByteSink* sink = nullptr;  // when set, the bytes go here instead of to stream
        bool write_failed = false;
        SystemError write_error;   // why the write failed
        bool out_of_memory = false;
        char message[256] = {};
    };

private:
    bool encode_and_explain(RowSource& rows, int width, int height, EncodeFailure* failure);

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    LibpngErrorState errors_;
};

}  // namespace ostrel
