// A whole pixel block handed to the tool's own PNG output row by row.
#include "support/png_block.h"

#include <cstddef>

#include "render/coverage_reducer.h"
#include "write/png_output.h"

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
    BlockRows rows(pixels, width);
    Failures failures;
    if (write_png(rows, width, height, path, nullptr, {}, &failures)) return true;
    err->clear();
    for (const Failure& failure : failures) {
        if (!err->empty()) *err += "\n";
        *err += failure.subject + ": " + failure.message;
    }
    return false;
}

}  // namespace ostrel::test
