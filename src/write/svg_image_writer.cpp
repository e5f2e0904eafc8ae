// SVG images (over their texture with -under): the document streamed into an output file that appears whole or not at all.
#include <optional>

#include "write/image_writer.h"
#include "write/output_file.h"
#include "write/svg_document.h"
#include "write/underlaid_rows.h"

namespace ostrel {
namespace {

class SvgImageWriter final : public ImageWriter {
public:
    bool write(const DrawingInput& input, const ImageJob& job, const CommitCheck& commit_check,
               Failures* failures) override {
        // The texture's rows are made before the output is created (their buffers may not be
        // had) and pulled as the document is written.
        std::optional<TextureRows> under;
        if (input.under != nullptr) {
            under.emplace(*input.under, job.placement.width, job.placement.height,
                          input.under_alpha);
        }
        OutputFile output;
        if (!output.open(job.target, input.file->known_identity(), input.file->path, commit_check,
                         failures)) {
            return false;
        }
        std::optional<SystemError> write_error;
        const bool written = write_svg(output.stream(), input.layout->uv.data(), input.triangles,
                                       job.placement, svg_style(job.style), &write_error,
                                       job.looks, under ? &*under : nullptr);
        return output.finish(written, write_error, failures);
    }

    // A document has no samples: its figures are those its PNG would give, counted apart.
    bool coverage(UvReport*) const override { return false; }
};

}  // namespace

std::unique_ptr<ImageWriter> make_svg_writer() { return std::make_unique<SvgImageWriter>(); }

}  // namespace ostrel
