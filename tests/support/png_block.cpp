// A whole pixel block handed to the PNG encoder row by row.
#include "support/png_block.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "output/output_file.h"
#include "png/png_writer.h"
#include "render/coverage_reducer.h"

namespace ostrel::test {
namespace {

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

}  // namespace

bool write_png_image(const std::uint8_t* pixels, int width, int height, const std::string& path,
                     std::string* err) {
    PngEncoder encoder;
    if (!encoder.ok()) {
        *err = path + ": " + std::strerror(ENOMEM);
        return false;
    }
    OutputFile output;
    int error = 0;
    if (!output.open(path, nullptr, &error)) {
        *err = path + ": " + std::strerror(error);
        return false;
    }
    const std::string subject = output.is_stdout() ? "standard output" : path;
    BlockRows rows(pixels, width);
    EncodeFailure failure;
    bool written = encoder.encode(rows, width, height, output.stream(), &failure);
    if (!written) {
        switch (failure.kind) {
        case EncodeFailure::Kind::kWrite: error = failure.system_error; break;
        case EncodeFailure::Kind::kMemory: error = ENOMEM; break;
        case EncodeFailure::Kind::kLibpng:
            *err = subject + ": libpng error: " + failure.message;
            break;
        }
    } else {
        written = output.commit(&error);
    }
    if (!written && error != 0) *err = subject + ": " + std::strerror(error);
    if (!written) {
        std::string left;
        int cleanup = 0;
        if (!output.abandon(&left, &cleanup)) {
            *err += "\n" + left + ": partly written and could not be removed: " +
                    std::strerror(cleanup);
        }
    }
    return written;
}

}  // namespace ostrel::test
