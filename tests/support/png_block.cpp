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
    std::string reason;
    if (!output.open(path, &reason)) {
        *err = std::string(output.subject()) + ": " + reason;
        return false;
    }
    BlockRows rows(pixels, width);
    if (!encoder.encode(rows, width, height, output.stream(), &reason)) {
        *err = reason;
        return false;
    }
    if (!output.commit(&reason)) {
        *err = std::string(output.subject()) + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace ostrel::test
