// PNG images: the band renderer drawing one band ahead, its rows (laid over the texture's with
// -under) pulled by libpng into an output file that appears whole or not at all.
#include <optional>

#include "render/band_renderer.h"
#include "render/draw_ahead.h"
#include "write/image_writer.h"
#include "write/output_file.h"
#include "write/png_encoder.h"
#include "write/png_output.h"
#include "write/underlaid_rows.h"

namespace ostrel {
namespace {

class PngImageWriter final : public ImageWriter {
public:
    explicit PngImageWriter(bool draw_ahead) : draw_ahead_(draw_ahead) {}

    bool write(const DrawingInput& input, const ImageJob& job, const CommitCheck& commit_check,
               Failures* failures) override {
        // Everything the drawing needs is allocated here, before the output is created: running
        // out of memory (std::bad_alloc, reported by the caller) leaves no file behind.
        DrawAhead rows(
            WireframeRenderer(input.layout->uv.data(), input.triangles, job.placement, job.style,
                              0, job.drawn, job.looks),
            draw_ahead_ ? Lookahead::kWorkerThread : Lookahead::kOnDemand);
        const int width = job.placement.width;
        const int height = job.placement.height;
        std::optional<UnderlaidRows> underlaid;
        if (input.under != nullptr) {
            underlaid.emplace(rows, *input.under, width, height, input.under_alpha);
        }
        RowSource& image = underlaid ? static_cast<RowSource&>(*underlaid) : rows;
        if (!write_png(image, width, height, job.target, input.file, commit_check, failures)) {
            return false;
        }
        coverage_.covered = rows.renderer().covered_samples();
        coverage_.overlapped = rows.renderer().overlapped_samples();
        coverage_.samples = rows.renderer().sample_count();
        return true;
    }

    bool coverage(UvReport* report) const override {
        report->covered = coverage_.covered;
        report->overlapped = coverage_.overlapped;
        report->samples = coverage_.samples;
        return true;
    }

private:
    bool draw_ahead_;
    UvReport coverage_;
};

}  // namespace

bool write_png(RowSource& rows, int width, int height, const std::string& target,
               const InputFile* input, const CommitCheck& commit_check, Failures* failures) {
    // libpng's structures come first: without them no output is created.
    PngEncoder encoder;
    const std::string& memory_subject = input != nullptr ? input->path : target;
    if (!encoder.ok()) {
        failures->push_back(Failure::memory(memory_subject));
        return false;
    }
    OutputFile output;
    const FileIdentity* identity = input != nullptr ? input->known_identity() : nullptr;
    if (!output.open(target, identity, input != nullptr ? input->path : "", commit_check,
                     failures)) {
        return false;
    }
    EncodeFailure failure;
    std::optional<SystemError> write_error;
    const bool written = encoder.encode(rows, width, height, output.stream(), &failure);
    if (!written) {
        switch (failure.kind) {
        case EncodeFailure::Kind::kWrite: write_error = failure.system_error; break;
        case EncodeFailure::Kind::kMemory:
            failures->push_back(Failure::memory(memory_subject));
            break;
        case EncodeFailure::Kind::kLibpng:
            failures->push_back({output.subject(), "libpng error: " + failure.message});
            break;
        }
    }
    return output.finish(written, write_error, failures);
}

std::unique_ptr<ImageWriter> make_png_writer(bool draw_ahead) {
    return std::make_unique<PngImageWriter>(draw_ahead);
}

}  // namespace ostrel
