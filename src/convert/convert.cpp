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

#include <cmath>
#include <future>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "analysis/json_line.h"
#include "convert/uv_checks.h"
#include "plan/canvas.h"
#include "plan/mesh_measures.h"
#include "plan/output_name.h"
#include "platform/platform.h"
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

// The image's place in the JSON record: its input, its UDIM tile, its output.
struct ImageOrigin {
    const std::string* path;  // as messages name it
    std::optional<std::string> part;  // a mesh's part, when the file gives several images
    std::optional<int> tile;
};

// The image's report, coverage included: as its writer counted it, or counted apart.
UvReport counted_report(const DrawingInput& input, const ImageJob& job,
                        const UvReport* written) {
    UvReport report;
    if (written != nullptr) {
        report = *written;
    } else {
        count_coverage(input, job, &report);
    }
    const Layout& layout = *input.layout;
    count_triangles(layout.uv.data(), input.triangles, job.members, job.placement,
                    job.style.factor, &report,
                    layout.degenerate_pieces.empty() ? nullptr : layout.degenerate_pieces.data());
    return report;
}

// Says the image's report line (for a derived name, or every image with -n) and its UV report
// line, or with -json its record; then the checks it breaks. `written` holds the coverage its
// writer counted, or is null.
void report_image(const DrawingInput& input, const ImageJob& job, const ConversionOptions& options,
                  const ImageOrigin& origin, const FileAnalysis& file,
                  const ImageAnalysis& image, const UvReport* written, MessageSink& sink) {
    const std::string dimensions =
        std::to_string(job.placement.width) + "x" + std::to_string(job.placement.height);
    const std::string tris =
        " (" + dimensions + ", " + std::to_string(input.triangles) + " tris)\n";
    // Only a derived name is reported: the user chose any other.
    if (!options.json && options.dry_run) {
        sink.report(job.label + tris);
    } else if (!options.json && job.derived) {
        std::string shown = printable(input.file->path);
        if (origin.part) {
            shown += ' ';
            shown += printable(*origin.part);
        }
        sink.report(shown + " \xE2\x86\x92 " + printable(job.target) + tris);
    }
    if (!options.stats && !options.json && options.checks.empty()) return;
    ImageFigures figures =
        image_figures(counted_report(input, job, written), *input.layout, file, image, job);
    const Layout& layout = *input.layout;
    if (layout.mesh) {
        // A mesh's 3D areas give one figure more: its texel density.
        const double density =
            texel_density(layout.uv.data(), layout.area3d.data(), input.triangles, job.members,
                          job.placement.width, job.placement.height);
        figures.has_texel_density = density >= 0.0;
        figures.texel_density = density;
    }
    const std::vector<Violation> violations = evaluate_checks(options.checks, figures);
    if (options.json) {
        JsonImage record;
        record.input = *origin.path;
        record.part = origin.part;
        record.tile = origin.tile;
        if (!options.dry_run) record.output = job.target;
        record.width = job.placement.width;
        record.height = job.placement.height;
        record.figures = figures;
        record.violations = violations;
        sink.report(json_image_line(record));
    } else if (options.stats) {
        std::string line = format_uv_report(job.label, figures.report);
        if (layout.mesh) {
            line.pop_back();
            line += ", " +
                    format_texel_density(figures.has_texel_density ? figures.texel_density
                                                                   : -1.0) +
                    "\n";
        }
        // Beside images on standard output, the report goes to standard error.
        if (options.output_path == "-") {
            sink.note(line);
        } else {
            sink.report(line);
        }
    }
    for (const Violation& violation : violations) {
        sink.check_failure(format_check_failure(job.label, violation));
    }
}

// Says the failures, and with -json each as a record on standard output too, its error the
// message, after the file it concerns when that is not the input.
void say_failures(MessageSink& sink, const Failures& failures, const ConversionOptions& options,
                  const std::string& path, const std::optional<std::string>& part,
                  std::optional<int> tile) {
    say(sink, failures);
    if (!options.json) return;
    for (const Failure& failure : failures) {
        // A failure about another file than the input (an image's target) names it.
        const std::string error = failure.subject == path
                                      ? failure.message
                                      : printable(failure.subject) + ": " + failure.message;
        sink.report(json_error_line(path, part, tile, error));
    }
}

// With -json, the record of a file with nothing to draw: no triangle, no output.
void report_nothing_drawn(const std::string& path, const Layout& layout,
                          const ConversionOptions& options, MessageSink& sink) {
    if (!options.json) return;
    JsonImage record;
    record.input = path;
    if (!layout.part.empty()) record.part = layout.part;
    record.width = options.sized ? options.width : layout.texture_size;
    record.height = options.sized ? options.height : layout.texture_size;
    record.figures.skipped =
        layout.skipped_lines > 0 ? static_cast<std::uint64_t>(layout.skipped_lines) : 0;
    sink.report(json_image_line(record));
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
bool find_under_texture(const std::string& path, const Layout& layout, const ImageJob& job,
                        const ConversionOptions& options, TextureCache& cache,
                        std::shared_ptr<const TextureImage>* texture, MessageSink& sink,
                        Failures* failures) {
    if (job.under.empty()) {
        if (options.under.mode == UnderOption::Mode::kAuto) {
            sink.note(printable(path) + ": no texture found for -under auto (" +
                      (layout.mesh ? "its material names none" : "standard input has no name") +
                      ")\n");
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
    failures->push_back({job.under.path, err});
    return false;
}

// The edges a mesh draws: its polygons' authored edges (unless -tris), each in the colour
// that -border gives it. Empty when the mesh's masks do not apply (a layout, or -tris): the
// looks the analysis gives stand as they are.
std::vector<std::uint8_t> drawn_edges(const Layout& layout, const FileAnalysis& analysis,
                                      const ConversionOptions& options) {
    if (layout.edge_mask.empty() || options.triangle_edges) return {};
    std::vector<std::uint8_t> edges(layout.edge_mask.size());
    for (std::size_t t = 0; t < edges.size(); ++t) {
        const std::uint8_t mask = layout.edge_mask[t] & 7u;
        // kEdgeDrawn << k with its kEdgeAlternate << k beside it.
        const auto shown = static_cast<std::uint8_t>(mask | mask << 3);
        edges[t] = analysis.edges.empty() ? mask
                                          : static_cast<std::uint8_t>(analysis.edges[t] & shown);
    }
    return edges;
}

// -stretch: each face in the colour of its area distortion against the part's totals (faces
// without UV or 3D area, and a layout's, in grey).
std::vector<std::uint32_t> stretch_colors(const Layout& layout, std::size_t triangles) {
    constexpr std::uint32_t kNoDistortion = 0x808080;
    std::vector<std::uint32_t> colors(triangles, kNoDistortion);
    if (layout.area3d.size() < triangles) return colors;
    double uv_total = 0.0;
    double area_total = 0.0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const double area = uv_area(layout.uv.data(), t);
        if (std::isfinite(area)) uv_total += area;
        if (std::isfinite(layout.area3d[t])) area_total += layout.area3d[t];
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        colors[t] = stretch_colour(uv_area(layout.uv.data(), t), uv_total, layout.area3d[t],
                                   area_total, kNoDistortion);
    }
    return colors;
}

// The analyses of a layout and of each of its images, found on a thread of their own while the
// images are drawn.
class AnalysesAhead {
public:
    // Finds the layout's analysis, unless `found` gives it, then each image's.
    void analyse(const std::string& path, const Layout& layout, std::size_t triangles,
                 const ImagePlan& plan, const ConversionOptions& options,
                 const FileAnalysis* found) {
        if (found == nullptr) {
            if (!analyse_file(path, layout, triangles, options, &own_, &file_failures_)) return;
            found = &own_;
        }
        file_ = found;
        images_.resize(plan.jobs.size());
        image_failures_.resize(plan.jobs.size());
        found_.assign(plan.jobs.size(), false);
        for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
            found_[i] = analyse_image(path, layout, triangles, *file_, plan.jobs[i], options,
                                      &images_[i], &image_failures_[i]);
        }
    }

    bool file_found() const { return file_ != nullptr; }
    const Failures& file_failures() const { return file_failures_; }
    const FileAnalysis& file() const { return *file_; }
    bool succeeded(std::size_t image) const { return file_found() && found_[image]; }
    const ImageAnalysis& image(std::size_t image) const { return images_[image]; }
    const Failures& image_failures(std::size_t image) const { return image_failures_[image]; }

private:
    FileAnalysis own_;
    const FileAnalysis* file_ = nullptr;
    Failures file_failures_;
    std::vector<ImageAnalysis> images_;
    std::vector<bool> found_;
    std::vector<Failures> image_failures_;
};

// Plans and writes the images of one layout: a layout file's, or one part of a mesh.
bool convert_part(const std::string& path, const InputFile& file, const Layout& layout,
                  const ConversionOptions& options, MessageSink& sink) {
    Failures failures;
    ImagePlan plan;
    std::optional<std::string> part;
    if (!layout.part.empty()) part = layout.part;
    TextureCache own_textures;  // without the run's cache, this input's own
    TextureCache& textures = options.textures != nullptr ? *options.textures : own_textures;
    // A mesh has no size of its own: without -size its images take its texture's, when one
    // is drawn under them (held here, so that it is decoded once for all of them).
    ConversionOptions sized = options;
    std::shared_ptr<const TextureImage> sizing;
    if (layout.mesh && !options.sized) {
        const TextureSource source = mesh_under_texture(layout.material_texture, options.under, 0);
        std::string err;
        if (!source.empty() && textures.get(source, &sizing, &err) == TextureLookup::kFound &&
            sizing != nullptr) {
            sized.sized = true;
            sized.width = static_cast<int>(sizing->width);
            sized.height = static_cast<int>(sizing->height);
        }
    }
    if (!plan_images(path, layout, sized, &plan, &failures)) {
        say_failures(sink, failures, options, path, part, std::nullopt);
        return false;
    }
    // A mesh's part is named in its notes: "ship.fbx Hull: ...".
    std::string shown = path;
    if (part) {
        shown += ' ';
        shown += *part;
    }
    note_what_was_passed_over(shown, layout, options, sink);
    if (layout.uv.size() < kDoublesPerTriangle) {
        // Not a failure (an empty LOD, say), but never a silent one.
        sink.note(printable(shown) + ": no triangle to draw (" +
                  std::to_string(layout.uv.size() / 2) + " corner lines read)\n");
        report_nothing_drawn(path, layout, options, sink);
        return true;
    }
    if (!reaches_the_image(layout, options)) {
        sink.note(printable(shown) + ": no triangle reaches the image\n");
    }
    if (options.udim && plan.tiles.outside > 0) {
        sink.note(printable(shown) + ": " + std::to_string(plan.tiles.outside) +
                  " triangles lie outside UDIM tiles 1001 to 1999 and are not drawn there\n");
    }
    const DrawingInput input{&file, &layout, layout.uv.size() / kDoublesPerTriangle};
    // Without an image the coverage figures take a drawing of their own, which needs nothing
    // of the islands and gaps: it runs on a second thread beside them.
    std::future<std::vector<UvReport>> counting;
    if (options.dry_run && needs_islands(options) &&
        (options.stats || options.json || !options.checks.empty())) {
        try {
            counting = std::async(std::launch::async, [&input, &plan] {
                std::vector<UvReport> coverage(plan.jobs.size());
                for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
                    count_coverage(input, plan.jobs[i], &coverage[i]);
                }
                return coverage;
            });
        } catch (const std::system_error&) {
            // No thread to be had: the figures are counted in turn below.
        }
    }
    std::vector<UvReport> counted;
    // The analyses that the picture does not show (all of them with -json or -check alone, the
    // gaps without -gap) are found on a thread of their own, at a lower priority, while the
    // writer's two threads draw and encode; each image is committed once its own have
    // succeeded.
    const bool gaps_drawn = options.gap_limit > 0.0;
    const bool islands_drawn = options.render.islands || options.render.border || gaps_drawn;
    const bool aside = !options.dry_run && needs_islands(options) && !gaps_drawn &&
                       (!islands_drawn || needs_gaps(options));
    FileAnalysis analysis;
    if ((!aside || islands_drawn) &&
        !analyse_file(path, layout, input.triangles, options, &analysis, &failures)) {
        say_failures(sink, failures, options, path, part, std::nullopt);
        return false;
    }
    AnalysesAhead ahead;
    std::future<void> analysing;  // after all it uses: a pending analysis is waited for first
    if (aside) {
        const auto analyse = [&] {
            ahead.analyse(path, layout, input.triangles, plan, options,
                          islands_drawn ? &analysis : nullptr);
        };
        try {
            analysing = std::async(std::launch::async, [analyse] {
                lower_thread_priority();
                analyse();
            });
        } catch (const std::system_error&) {
            analyse();  // no thread to be had: found here, before the images
        }
    }
    const std::vector<std::uint8_t> edges = drawn_edges(layout, analysis, options);
    const std::vector<std::uint32_t> stretch =
        options.render.stretch && !options.dry_run ? stretch_colors(layout, input.triangles)
                                                   : std::vector<std::uint32_t>();
    const auto wait_for_analyses = [&analysing] {
        if (analysing.valid()) analysing.get();  // rethrows what the analysis threw
    };
    // With the analyses beside the images, image i's failures join its own in `failures`.
    // False when the layout's analysis failed: said here after them, it ends the file, as it
    // does when found before the images.
    const auto join_analyses = [&](std::size_t i, const std::optional<int>& tile) {
        if (!aside) return true;
        wait_for_analyses();
        if (!ahead.file_found()) {
            say_failures(sink, failures, options, path, part, tile);
            say_failures(sink, ahead.file_failures(), options, path, part, std::nullopt);
            return false;
        }
        const Failures& found = ahead.image_failures(i);
        failures.insert(failures.end(), found.begin(), found.end());
        return true;
    };
    bool all_written = true;
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        ImageJob job = plan.jobs[i];
        const ImageOrigin origin{&path, part,
                                 options.udim ? std::optional<int>(plan.tiles.tiles[i].number)
                                              : std::nullopt};
        ImageAnalysis image;
        if (!aside && !analyse_image(path, layout, input.triangles, analysis, job, options,
                                     &image, &failures)) {
            say_failures(sink, failures, options, path, part, origin.tile);
            failures.clear();
            all_written = false;
            continue;
        }
        if (options.dry_run) {
            if (counting.valid()) counted = counting.get();
            report_image(input, job, options, origin, analysis, image,
                         i < counted.size() ? &counted[i] : nullptr, sink);
            continue;
        }
        job.looks = image_looks(analysis, image);
        if (!edges.empty()) job.looks.edges = edges.data();
        if (!stretch.empty()) job.looks.face_colors = stretch.data();
        // The writer counts coverage on the way for whatever reports it.
        job.style.count_coverage =
            job.style.count_coverage || options.json || !options.checks.empty();
        std::shared_ptr<const TextureImage> texture;
        if (!find_under_texture(shown, layout, job, options, textures, &texture, sink,
                                &failures)) {
            if (!join_analyses(i, origin.tile)) return false;
            say_failures(sink, failures, options, path, part, origin.tile);
            failures.clear();
            all_written = false;
            continue;
        }
        DrawingInput drawing = input;
        drawing.under = texture.get();
        drawing.under_alpha = job.under.keep_alpha ? TextureAlpha::kKeep : TextureAlpha::kIgnore;
        const std::unique_ptr<ImageWriter> writer =
            make_image_writer(job.format, options.draw_ahead);
        CommitCheck analysed;
        if (aside) {
            analysed = [&wait_for_analyses, &ahead, i] {
                wait_for_analyses();
                return ahead.succeeded(i);
            };
        }
        const bool written = writer->write(drawing, job, analysed, &failures);
        if (!join_analyses(i, origin.tile)) return false;
        if (!written) {
            say_failures(sink, failures, options, path, part, origin.tile);
            failures.clear();
            all_written = false;
            continue;
        }
        UvReport counted_on_the_way;
        const bool has_coverage = writer->coverage(&counted_on_the_way);
        report_image(input, job, options, origin, aside ? ahead.file() : analysis,
                     aside ? ahead.image(i) : image,
                     has_coverage ? &counted_on_the_way : nullptr, sink);
    }
    return all_written;
}

bool convert_file(const std::string& input_path, const ConversionOptions& options,
                  MessageSink& sink) {
    const std::string path = shown_input_name(input_path);
    ReadOptions reading;
    reading.lod_filter = options.lod_filter;
    reading.regular_files_only = options.regular_files_only;
    reading.uv_index = options.uv_index;
    reading.uv_name = options.uv_name;
    reading.split = options.split;
    // With -size the size line does not matter; otherwise a refused size ends the reading.
    if (!options.sized) reading.size_accepted = texture_size_supported;
    InputContent content;
    InputFile file;
    Failures failures;
    if (!requested_size_supported(path, options, &failures) ||
        !read_input(input_path, reading, &content, &file, &failures)) {
        say_failures(sink, failures, options, path, std::nullopt, std::nullopt);
        return false;
    }
    for (const std::string& note : content.notes) {
        sink.note(printable(path) + ": " + printable(note) + "\n");
    }
    if (content.parts.empty()) {
        // A mesh without a polygon that has the UV set: as a layout without a triangle.
        sink.note(printable(path) + ": no triangle to draw\n");
        Layout nothing;
        nothing.texture_size = kMeshImageSize;
        report_nothing_drawn(path, nothing, options, sink);
        return true;
    }
    bool all_written = true;
    for (const Layout& layout : content.parts) {
        all_written = convert_part(path, file, layout, options, sink) && all_written;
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
