// PNG decoding from memory: the chunk list from the raw layout, the pixels through libpng.
#include "support/png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ostrel::test {
namespace {

// Checks a PNG in two stages over the same bytes. The chunk walk comes first and proves the layout
// from signature to IEND without looking at checksums; only then does libpng decode, pulling its
// input through a cursor over the string. Errors from libpng are copied into a sink that outlives
// the jump back to the decoder, and from there reach the caller's error string. Splitting a
// concatenated stream needs the walk alone.
struct ReadSource {
    const std::string* bytes = nullptr;
    std::size_t offset = 0;
};

struct ErrorSink {
    char message[256] = {};
};

void read_from_memory(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap. png_error does not return,
    // so the copy below runs only when enough bytes remain.
    if (source->bytes->size() - source->offset < length) png_error(png, "read past the end");
    std::memcpy(data, source->bytes->data() + source->offset, length);
    source->offset += length;
}

void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    // Copying at most 255 characters into the zero-filled array keeps the last byte zero, so a
    // longer message is cut but still terminated.
    std::strncpy(sink->message, message, sizeof sink->message - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

std::uint32_t read_be32(const std::string& bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Walks the chunks of the datastream starting at offset; returns the offset just past IEND,
// or 0 when the layout is broken. Appends each chunk type to *types.
std::size_t walk_chunks(const std::string& bytes, std::size_t offset,
                        std::vector<std::string>* types, std::string* error) {
    // With fewer than 8 bytes left the comparison is against a shorter piece and fails, so the
    // offset + 8 below stays within the string.
    if (bytes.compare(offset, 8, png_signature()) != 0) {
        *error = "no PNG signature at byte " + std::to_string(offset);
        return 0;
    }
    std::size_t at = offset + 8;
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = read_be32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        // Every chunk has 12 bytes besides its data: length, type and checksum. The loop condition
        // guarantees them, so this subtraction cannot wrap, and a length running past the end is
        // caught before anything is skipped. A 13-byte IHDR at byte 8 moves the walk to byte 33.
        if (bytes.size() - at - 12 < length) break;
        types->push_back(type);
        at += 12 + length;
        if (type == "IEND") return at;
    }
    *error = "datastream at byte " + std::to_string(offset) + " ends without IEND";
    return 0;
}

// The libpng part: no local with a destructor, since libpng leaves by longjmp.
bool decode_pixels(png_structp png, png_infop info, ReadSource* source, DecodedPng* out) {
    // An error in any libpng call below lands here a second time, with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, read_from_memory);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    out->color_type = png_get_color_type(png, info);
    out->interlace = png_get_interlace_type(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    out->pixels.assign(row_bytes * out->height, 0);
    // An interlaced image takes several passes over the same rows, each filling in more pixels, so
    // the buffer must persist between passes.
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < out->height; ++y) {
            png_read_row(png, out->pixels.data() + y * row_bytes, nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

Rgba DecodedPng::at(std::uint32_t x, std::uint32_t y) const {
    // At width 3, pixel (1, 1) starts at byte (1 × 3 + 1) × 4 = 16. An index past the buffer
    // throws, but an x beyond the width silently reads from a later row.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels.at(i), pixels.at(i + 1), pixels.at(i + 2), pixels.at(i + 3)};
}

const std::string& png_signature() {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    return signature;
}

bool decode_png(const std::string& bytes, DecodedPng* png, std::string* error) {
    *png = DecodedPng{};
    const std::size_t end = walk_chunks(bytes, 0, &png->chunks, error);
    if (end == 0) return false;
    if (end != bytes.size()) {
        *error = std::to_string(bytes.size() - end) + " bytes after IEND";
        return false;
    }
    ErrorSink sink;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    png_infop info = read != nullptr ? png_create_info_struct(read) : nullptr;
    if (info == nullptr) {
        // Handles both failures: a null read struct is accepted, and one whose info struct could
        // not be made is freed.
        png_destroy_read_struct(&read, nullptr, nullptr);
        *error = "libpng: out of memory";
        return false;
    }
    ReadSource source{&bytes, 0};
    const bool ok = decode_pixels(read, info, &source, png);
    png_destroy_read_struct(&read, &info, nullptr);
    if (!ok) *error = std::string("libpng: ") + sink.message;
    return ok;
}

bool read_file_bytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool split_png_stream(const std::string& bytes, std::vector<std::string>* streams,
                      std::string* error) {
    streams->clear();
    std::size_t at = 0;
    // Empty input succeeds with no streams. After a failure, the streams split off before the
    // broken one remain in the list.
    while (at < bytes.size()) {
        std::vector<std::string> types;
        const std::size_t end = walk_chunks(bytes, at, &types, error);
        if (end == 0) return false;
        streams->push_back(bytes.substr(at, end - at));
        at = end;
    }
    return true;
}

}  // namespace ostrel::test
