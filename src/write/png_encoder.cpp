// PNG output with libpng's write API: the program's own write, memory and error callbacks record
// what went wrong, and libpng's errors come back by longjmp to one recovery point.
#include "write/png_encoder.h"

#include <cstdlib>
#include <cstring>

namespace ostrel {
namespace {

using LibpngErrorState = PngEncoder::LibpngErrorState;

// libpng's error callback: keeps the message instead of printing it, then leaves by longjmp to
// the recovery point in encode_rows, as libpng requires.
[[noreturn]] void keep_error_message(png_structp png, png_const_charp message) {
    auto* errors = static_cast<LibpngErrorState*>(png_get_error_ptr(png));
    std::strncpy(errors->message, message != nullptr ? message : "",
                 sizeof errors->message - 1);
    png_longjmp(png, 1);
}

// libpng's own writer, but keeping the system's reason for a failed write so that the message
// can name it ("No space left on device") instead of libpng's "Write Error".
void write_to_stream(png_structp png, png_bytep data, png_size_t length) {
    auto* errors = static_cast<LibpngErrorState*>(png_get_io_ptr(png));
    if (errors->sink != nullptr) {
        if (!errors->sink->write(data, length, &errors->write_error)) {
            errors->write_failed = true;
            png_error(png, "Write Error");
        }
        return;
    }
    if (std::fwrite(data, 1, length, errors->stream) != length) {
        errors->write_failed = true;
        errors->write_error = SystemError::last();
        png_error(png, "Write Error");
    }
}

void flush_nothing(png_structp) {}  // the caller flushes once the image is whole

png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) {
        static_cast<LibpngErrorState*>(png_get_mem_ptr(png))->out_of_memory = true;
    }
    return block;
}

void release(png_structp, png_voidp block) { std::free(block); }

// The one recovery point for libpng errors. libpng leaves by longjmp, so no local here may
// have a destructor; the caller owns the structures, the stream and the row source. Each
// next_row() call returns before libpng runs again, so a longjmp never crosses its frames.
bool encode_rows(png_structp png, png_infop info, LibpngErrorState* errors, RowSource* rows,
                 int width, int height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, errors, write_to_stream, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows->next_row());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

PngEncoder::PngEncoder() {
    // No warning function: libpng's default printer reports warnings on stderr.
    png_ = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &errors_, keep_error_message,
                                     nullptr, &errors_, allocate, release);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
}

PngEncoder::~PngEncoder() {
    png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
}

bool PngEncoder::encode(RowSource& rows, int width, int height, std::FILE* stream,
                        EncodeFailure* failure) {
    errors_.stream = stream;
    return encode_and_explain(rows, width, height, failure);
}

bool PngEncoder::encode(RowSource& rows, int width, int height, PngByteSink& sink,
                        EncodeFailure* failure) {
    errors_.sink = &sink;
    return encode_and_explain(rows, width, height, failure);
}

bool PngEncoder::encode_and_explain(RowSource& rows, int width, int height,
                                    EncodeFailure* failure) {
    if (encode_rows(png_, info_, &errors_, &rows, width, height)) return true;
    if (errors_.write_failed) {
        failure->kind = EncodeFailure::Kind::kWrite;
        failure->system_error = errors_.write_error;
    } else if (errors_.out_of_memory) {
        failure->kind = EncodeFailure::Kind::kMemory;
    } else {
        failure->kind = EncodeFailure::Kind::kLibpng;
        failure->message = errors_.message;
    }
    return false;
}

}  // namespace ostrel
