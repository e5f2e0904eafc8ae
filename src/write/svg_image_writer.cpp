// SVG images: the document streamed into an output file that appears whole or not at all.
#include <optional>

#include "write/image_writer.h"
#include "write/output_file.h"
#include "write/svg_document.h"

namespace ostrel {
namespace {

class SvgImageWriter final : public ImageWriter {
public:
    bool write(const DrawingInput& input, const ImageJob& job, Failures* failures) override {
        OutputFile output;
        if (!output.open(job.target, input.file->known_identity(), input.file->path, failures)) {
            return false;
        }
        std::optional<SystemError> write_error;
        const bool written = write_svg(output.stream(), input.layout->uv.data(), input.triangles,
                                       job.placement, svg_style(job.style), &write_error,
                                       job.looks);
        return output.finish(written, write_error, failures);
    }

    // A document has no samples: its figures are those its PNG would give, counted apart.
    bool coverage(UvReport*) const override { return false; }
};

}  // namespace

std::unique_ptr<ImageWriter> make_svg_writer() { return std::make_unique<SvgImageWriter>(); }

}  // namespace ostrel
