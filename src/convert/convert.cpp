// One input to its images, the pipeline in order: read it into a layout, plan its images, write
// each through its format's writer, and report. Whatever fails on the way is said here, once.
//
// The road of one file, `ostrel_wireframe -ss 2 wing.dds.csv`: read_input (read/) picks the
// layout reader by the name and keeps the texture size and every corner's u and v;
// plan_images (plan/) gives one image job, 4096 × 4096 at factor 2, targeted at wing.dds.png;
// the PNG writer (write/) has WireframeRenderer (render/band_renderer) sort the triangles by
// the first band of canvas rows they reach and DrawAhead (render/draw_ahead) draw band after
// band on its worker, each edge entered in closed form (render/segment) and painted as
// coverage bytes that CoverageReducer (render/coverage_reducer) turns into RGBA rows;
// PngEncoder (write/png_encoder) pulls those rows into libpng, which writes them to a
// temporary file beside wing.dds.png (write/output_file) that is renamed over it once whole;
// and the report line follows.
#include "convert/convert.h"

#include <new>

#include "plan/canvas.h"
#include "plan/output_name.h"
#include "read/input_format.h"
#include "read/texture_cache.h"
#include "render/band_renderer.h"
#include "render/uv_report.h"
#include "write/image_writer.h"

namespace ostrel {
namespace {

constexpr std::size_t kDoublesPerTriangle = 6;

// The one place where failures are printed: "<subject>: <message>", the subject's control
// characters escaped.
void say(MessageSink& sink, const Failures& failures) {
    for (const Failure& failure : failures) {
        const std::string line = printable(failure.subject) + ": " + failure.message + "\n";
        if (failure.out_of_memory) {
            sink.memory_failure(line);
        } else {
            sink.failure(line);
        }
    }
}

// The coverage figures of an image whose writer did not count them: those its PNG would give,
// counted by drawing its faces without keeping them.
void count_coverage(const DrawingInput& input, const ImageJob& job, UvReport* coverage) {
    WireframeStyle faces_only = job.style;
    faces_only.radius = -1;  // lines do not cover
    faces_only.fill = false;
    faces_only.overlap = false;
    faces_only.count_coverage = true;
    WireframeRenderer renderer(input.layout->uv.data(), input.triangles, job.placement,
                               faces_only, 0, job.drawn);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(renderer.output_rows_per_band()) *
                                   static_cast<std::size_t>(job.placement.width) * kBytesPerPixel);
    for (int band = 0; band < renderer.band_count(); ++band) renderer.render_band(rows.data());
    coverage->covered = renderer.covered_samples();
    coverage->overlapped = renderer.overlapped_samples();
    coverage->samples = renderer.sample_count();
}

// Says the image's report line (for a derived name) and its UV report line.
void report_image(const DrawingInput& input, const ImageJob& job, const ConversionOptions& options,
                  ImageWriter& writer, MessageSink& sink) {
    // Only a derived name is reported: the user chose any other.
    if (job.derived) {
        const std::string dimensions =
            std::to_string(job.placement.width) + "x" + std::to_string(job.placement.height);
        sink.report(printable(input.file->path) + " \xE2\x86\x92 " + printable(job.target) +
                    " (" + dimensions + ", " + std::to_string(input.triangles) + " tris)\n");
    }
    if (!options.stats) return;
    UvReport report;
    if (!writer.coverage(&report)) count_coverage(input, job, &report);
    count_triangles(input.layout->uv.data(), input.triangles, job.members, job.placement,
                    job.style.factor, &report);
    const std::string line = format_uv_report(job.label, report);
    // Beside images on standard output, the report goes to standard error.
    if (options.output_path == "-") {
        sink.note(line);
    } else {
        sink.report(line);
    }
}

// "1 line is", "3 lines are": a count with its noun and verb agreeing.
std::string counted(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Says what the reader passed over: lines that hold no corner, corners left over after the last
// triangle, and a size line that holds more than the size. Notes, not failures.
void note_what_was_passed_over(const std::string& shown, const Layout& layout,
                               const ConversionOptions& options, MessageSink& sink) {
    if (layout.skipped_lines > 0) {
        sink.note(printable(shown) + ": " +
                  counted(layout.skipped_lines, "line after line 2 is not a corner line and was",
                          "lines after line 2 are not corner lines and were") +
                  " skipped (first: line " + std::to_string(layout.first_skipped) + ")\n");
    }
    const std::size_t left_over = (layout.uv.size() / 2) % 3;
    if (left_over > 0 && layout.uv.size() >= kDoublesPerTriangle) {
        sink.note(printable(shown) + ": " +
                  counted(static_cast<long long>(left_over),
                          "corner line after the last triangle was",
                          "corner lines after the last triangle were") +
                  " left over\n");
    }
    if (!options.sized && layout.size_converted && layout.size_has_more) {
        sink.note(printable(shown) + ": line 2 holds \"" + printable(layout.size_line) +
                  "\": the size " + std::to_string(layout.texture_size) +
                  " was read and the rest ignored (-size WxH gives another size)\n");
    }
}

// Whether any triangle's box (over its finite corners) meets the image's square, or with
// -udim any tile's.
bool reaches_the_image(const Layout& layout, const ConversionOptions& options) {
    CanvasPlacement placement;
    placement.flip_v = options.flip_v;
    const double right = options.udim ? 10.0 : 1.0;
    const double top = options.udim ? -99.0 : 0.0;
    for (std::size_t t = 0; t < layout.uv.size() / kDoublesPerTriangle; ++t) {
        DrawingBox box;
        if (finite_corner_box(layout.uv.data() + t * kDoublesPerTriangle, placement, &box) &&
            box.high_s >= 0.0 && box.low_s <= right && box.high_t >= top && box.low_t <= 1.0) {
            return true;
        }
    }
    return false;
}

// The texture under the job's lines, from the run's cache, into *texture (left null when there
// is none). False, said, when the image cannot be made: an explicit -under file that cannot be
// read. A missing -under auto texture is a note, and the image is drawn without one.
bool find_under_texture(const std::string& path, const ImageJob& job,
                        const ConversionOptions& options, TextureCache& cache,
                        std::shared_ptr<const TextureImage>* texture, MessageSink& sink) {
    if (job.under.empty()) {
        if (options.under.mode == UnderOption::Mode::kAuto) {
            sink.note(printable(path) +
                      ": no texture found for -under auto (standard input has no name)\n");
        }
        return true;
    }
    std::string err;
    switch (cache.get(job.under, texture, &err)) {
    case TextureLookup::kFound: return true;
    case TextureLookup::kMissing:
        sink.note(printable(path) + ": no texture found for -under auto (" +
                  printable(job.under.path) + ")\n");
        return true;
    case TextureLookup::kFailed: break;
    }
    say(sink, {Failure{job.under.path, err}});
    return false;
}

bool convert_file(const std::string& input_path, const ConversionOptions& options,
                  MessageSink& sink) {
    const std::string path = shown_input_name(input_path);
    ReadOptions reading;
    reading.lod_filter = options.lod_filter;
    reading.regular_files_only = options.regular_files_only;
    // With -size the size line does not matter; otherwise a refused size ends the reading.
    if (!options.sized) reading.size_accepted = texture_size_supported;
    Layout layout;
    InputFile file;
    Failures failures;
    ImagePlan plan;
    if (!requested_size_supported(path, options, &failures) ||
        !read_input(input_path, reading, &layout, &file, &failures) ||
        !plan_images(path, layout, options, &plan, &failures)) {
        say(sink, failures);
        return false;
    }
    note_what_was_passed_over(path, layout, options, sink);
    if (layout.uv.size() < kDoublesPerTriangle) {
        // Not a failure (an empty LOD, say), but never a silent one.
        sink.note(printable(path) + ": no triangle to draw (" +
                  std::to_string(layout.uv.size() / 2) + " corner lines read)\n");
        return true;
    }
    if (!reaches_the_image(layout, options)) {
        sink.note(printable(path) + ": no triangle reaches the image\n");
    }
    if (options.udim && plan.tiles.outside > 0) {
        sink.note(printable(path) + ": " + std::to_string(plan.tiles.outside) +
                  " triangles lie outside UDIM tiles 1001 to 1999 and are not drawn there\n");
    }
    const DrawingInput input{&file, &layout, layout.uv.size() / kDoublesPerTriangle};
    TextureCache own_textures;  // without the run's cache, this input's own
    TextureCache& textures = options.textures != nullptr ? *options.textures : own_textures;
    bool all_written = true;
    for (const ImageJob& job : plan.jobs) {
        std::shared_ptr<const TextureImage> texture;
        if (!find_under_texture(path, job, options, textures, &texture, sink)) {
            all_written = false;
            continue;
        }
        DrawingInput drawing = input;
        drawing.under = texture.get();
        drawing.under_alpha = job.under.keep_alpha ? TextureAlpha::kKeep : TextureAlpha::kIgnore;
        const std::unique_ptr<ImageWriter> writer =
            make_image_writer(job.format, options.draw_ahead);
        if (!writer->write(drawing, job, &failures)) {
            say(sink, failures);
            failures.clear();
            all_written = false;
            continue;
        }
        report_image(input, job, options, *writer, sink);
    }
    return all_written;
}

}  // namespace

bool convert_input(const std::string& path, const ConversionOptions& options,
                   MessageSink& sink) {
    try {
        return convert_file(path, options, sink);
    } catch (const std::bad_alloc&) {
        // The vertex list, the renderer's buffers or an output name could not be allocated.
        say(sink, {Failure::memory(shown_input_name(path))});
        return false;
    }
}

}  // namespace ostrel
