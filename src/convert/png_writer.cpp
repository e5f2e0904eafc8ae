// PNG output with libpng's write API; libpng errors come back by longjmp to one recovery point.
#include "convert/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/report.h"
#include "platform/platform.h"
#include "render/canvas/canvas.h"

namespace ostrel {
namespace {

// Owns the libpng write and info structures.
class PngWriteStructs {
public:
    PngWriteStructs() {
        // No error or warning functions: libpng's default printers report on stderr.
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngWriteStructs() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;

    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The one recovery point for libpng errors. libpng leaves by longjmp, so no local here may
// have a destructor; the caller owns the structures, the stream and the row source. Each
// next_row() call returns before libpng runs again, so a longjmp never crosses its frames.
bool encode_png(png_structp png, png_infop info, std::FILE* stream, RowSource* rows, int width,
                int height) {
    if (setjmp(png_jmpbuf(png))) return false;  // libpng has printed "libpng error: ..."
    png_init_io(png, stream);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows->next_row());
    png_write_end(png, nullptr);
    return true;
}

// The rows of a whole pixel block.
class BlockRows final : public RowSource {
public:
    BlockRows(const std::uint8_t* pixels, int width)
        : next_(pixels), stride_(static_cast<std::size_t>(width) * kBytesPerPixel) {}
    const std::uint8_t* next_row() override {
        const std::uint8_t* row = next_;
        next_ += stride_;
        return row;
    }

private:
    const std::uint8_t* next_;
    std::size_t stride_;
};

bool write_to_stdout(const PngWriteStructs& structs, RowSource* rows, int width, int height) {
    use_binary_stdout();
    std::clearerr(stdout);  // judge each image on its own, not on an earlier failure
    if (!encode_png(structs.png(), structs.info(), stdout, rows, width, height)) return false;
    // Flushing here makes a failed write visible now rather than silently at exit.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report_system_error("standard output", errno);
        return false;
    }
    return true;
}

bool write_to_file(const PngWriteStructs& structs, RowSource* rows, int width, int height,
                   const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        report_system_error(path, errno);
        return false;
    }
    bool written = encode_png(structs.png(), structs.info(), file, rows, width, height);
    // A small image may sit wholly in the stream's buffer: its write fails only now.
    if (written && (std::fflush(file) != 0 || std::ferror(file))) {
        report_system_error(path, errno);
        written = false;
    }
    // Decided before closing: remove only a regular file that the path itself names, never
    // a device such as /dev/full, a pipe, or a file reached through a symbolic link.
    const bool removable = path_names_stream_directly(path, file);
    if (std::fclose(file) != 0 && written) {
        report_system_error(path, errno);
        written = false;
    }
    if (!written && removable) std::remove(path);
    return written;
}

}  // namespace

bool write_png_rows(RowSource& rows, int width, int height, const char* path) {
    const PngWriteStructs structs;
    if (!structs.ok()) {
        report_system_error(path, ENOMEM);
        return false;
    }
    if (std::strcmp(path, "-") == 0) return write_to_stdout(structs, &rows, width, height);
    return write_to_file(structs, &rows, width, height, path);
}

bool write_png_image(const std::uint8_t* pixels, int width, int height, const char* path) {
    BlockRows rows(pixels, width);
    return write_png_rows(rows, width, height, path);
}

}  // namespace ostrel
