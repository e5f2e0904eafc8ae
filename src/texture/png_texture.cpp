// PNG texture reading with libpng's read API from memory: every bit depth and colour type
// expanded to 8-bit RGBA (16-bit samples keep their high byte, palette and tRNS expanded).
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "texture/texture_decoders.h"

namespace ostrel::texture_detail {
namespace {

// What libpng's callbacks share with the reader. Plain data: it is filled on the way to a
// longjmp.
struct PngInput {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    bool cut_short = false;
    bool out_of_memory = false;
    char message[256] = {};
};

[[noreturn]] void keep_error(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    std::strncpy(input->message, message != nullptr ? message : "", sizeof input->message - 1);
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// Hands libpng the next bytes of the buffer, and stops it at the buffer's end.
void read_from_memory(png_structp png, png_bytep target, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (input->size - input->position < length) {
        input->cut_short = true;
        png_error(png, "cut short");
    }
    std::memcpy(target, input->data + input->position, length);
    input->position += length;
}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) static_cast<PngInput*>(png_get_mem_ptr(png))->out_of_memory = true;
    return block;
}

void release(png_structp, png_voidp block) { std::free(block); }

// Reads the header and sets the transformations to 8-bit RGBA. No local has a destructor.
// Sets *stored_row_bytes to a row's size as stored (before the transformations).
bool read_header(png_structp png, png_infop info, PngInput* input, png_uint_32* width,
                 png_uint_32* height, std::size_t* stored_row_bytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, read_from_memory);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    *stored_row_bytes = png_get_rowbytes(png, info);
    const int colour_type = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // no effect when alpha is there already
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == static_cast<std::size_t>(*width) * 4;
}

// Decodes every row into the rows given. No local has a destructor.
bool read_rows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// Owns libpng's read structures.
class PngReadGuard {
public:
    explicit PngReadGuard(PngInput* input) {
        png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, input, keep_error, ignore_warning,
                                        input, allocate, release);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngReadGuard() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    PngReadGuard(const PngReadGuard&) = delete;
    PngReadGuard& operator=(const PngReadGuard&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

std::string failure_reason(const PngInput& input) {
    if (input.cut_short) return "PNG data is cut short";
    if (input.out_of_memory) return "out of memory";
    if (std::strcmp(input.message, "Not enough image data") == 0) {
        return "PNG data is cut short (not enough image data)";
    }
    return std::string("PNG data is not valid (") + input.message + ")";
}

}  // namespace

bool decode_png(const std::uint8_t* data, std::size_t size, int max_side, TextureImage* image,
                std::string* err) {
    // The sides, straight from IHDR (always the first chunk), so that a refusal can name them.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        std::uint32_t sides[2];
        for (int i = 0; i < 2; ++i) {
            const std::uint8_t* p = data + 16 + 4 * i;
            sides[i] = (static_cast<std::uint32_t>(p[0]) << 24) |
                       (static_cast<std::uint32_t>(p[1]) << 16) |
                       (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
        }
        if (sides[0] > static_cast<std::uint32_t>(max_side) ||
            sides[1] > static_cast<std::uint32_t>(max_side)) {
            *err = "PNG image is too large (" + std::to_string(sides[0]) + "x" +
                   std::to_string(sides[1]) + ", the limit is " + std::to_string(max_side) +
                   " a side)";
            return false;
        }
    }
    PngInput input;
    input.data = data;
    input.size = size;
    PngReadGuard guard(&input);
    if (guard.png() == nullptr || guard.info() == nullptr) {
        *err = "out of memory";
        return false;
    }
    png_set_user_limits(guard.png(), static_cast<png_uint_32>(max_side),
                        static_cast<png_uint_32>(max_side));
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::size_t stored_row_bytes = 0;
    if (!read_header(guard.png(), guard.info(), &input, &width, &height, &stored_row_bytes)) {
        *err = failure_reason(input);
        return false;
    }
    // Deflate cannot shrink data more than about 1032 to 1, so an image whose stored rows (each
    // with its filter byte) need more than that many times the file's size cannot be whole:
    // refuse it before allocating.
    const std::size_t raw_row = stored_row_bytes + 1;
    if ((size / raw_row + 1) * 1100 < height) {
        *err = "PNG data is cut short: " + std::to_string(width) + "x" + std::to_string(height) +
               " cannot fit in " + std::to_string(size) + " bytes";
        return false;
    }
    if (!allocate_pixels(static_cast<int>(width), static_cast<int>(height), image, err)) {
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = image->rgba.data() + static_cast<std::size_t>(y) * width * 4;
    }
    if (!read_rows(guard.png(), rows.data())) {
        *err = failure_reason(input);
        return false;
    }
    return true;
}

}  // namespace ostrel::texture_detail
