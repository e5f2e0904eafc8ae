// The writers: one interface that takes a planned image job and puts its image at its target,
// PNG and SVG behind it.
#pragma once

#include <cstddef>
#include <memory>

#include "convert/failure.h"
#include "plan/image_plan.h"
#include "read/input_format.h"
#include "render/uv_report.h"
#include "texture/texture_composite.h"
#include "texture/texture_reader.h"
#include "write/output_file.h"

namespace ostrel {

// What every image of one input draws.
struct DrawingInput {
    const InputFile* file;  // the input, never to be overwritten
    const Layout* layout;
    std::size_t triangles;  // whole triangles in layout->uv
    // The decoded texture drawn under the lines (owned by the caller), or null: none.
    const TextureImage* under = nullptr;
    TextureAlpha under_alpha = TextureAlpha::kIgnore;  // -underalpha: kKeep
};

class ImageWriter {
public:
    virtual ~ImageWriter() = default;

    // Writes the job's image to its target, whole or not at all (write/output_file), committed
    // only when commit_check (if any) agrees. Returns false with the failures added when it did
    // not arrive (none of its own when commit_check refused it). May throw std::bad_alloc before
    // the output is created.
    virtual bool write(const DrawingInput& input, const ImageJob& job,
                       const CommitCheck& commit_check, Failures* failures) = 0;

    // The coverage figures of the image last written (covered, overlapped and samples), when
    // this writer counted them on the way; false when they must be counted apart.
    virtual bool coverage(UvReport* report) const = 0;
};

// The writer for a format. The one place where formats are chosen.
std::unique_ptr<ImageWriter> make_image_writer(ImageFormat format, bool draw_ahead);

// Writers of each format (write/png_image_writer.cpp, write/svg_image_writer.cpp).
std::unique_ptr<ImageWriter> make_png_writer(bool draw_ahead);
std::unique_ptr<ImageWriter> make_svg_writer();

}  // namespace ostrel
