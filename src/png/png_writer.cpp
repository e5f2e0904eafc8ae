// PNG output with libpng's write API; libpng errors come back by longjmp to one recovery point.
#include "png/png_writer.h"

#include <cstring>

namespace ostrel {
namespace {

// libpng's error callback: keeps the message for the caller instead of printing it, then leaves
// by longjmp to the recovery point in encode_rows, as libpng requires.
[[noreturn]] void keep_error_message(png_structp png, png_const_charp message) {
    auto* kept = static_cast<char*>(png_get_error_ptr(png));
    std::strncpy(kept, message != nullptr ? message : "", 255);
    kept[255] = '\0';
    png_longjmp(png, 1);
}

// The one recovery point for libpng errors. libpng leaves by longjmp, so no local here may
// have a destructor; the caller owns the structures, the stream and the row source. Each
// next_row() call returns before libpng runs again, so a longjmp never crosses its frames.
bool encode_rows(png_structp png, png_infop info, std::FILE* stream, RowSource* rows, int width,
                 int height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, stream);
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
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, message_, keep_error_message, nullptr);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
}

PngEncoder::~PngEncoder() {
    png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
}

bool PngEncoder::encode(RowSource& rows, int width, int height, std::FILE* stream,
                        std::string* err) {
    if (encode_rows(png_, info_, stream, &rows, width, height)) return true;
    *err = std::string("libpng error: ") + message_;
    return false;
}

}  // namespace ostrel
