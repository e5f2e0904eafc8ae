// One layout file to one PNG, the whole pipeline in order: read the layout, check its size,
// sort its triangles into bands, draw each band's edges as coverage and reduce it to image rows
// (one band ahead, on a worker thread), hand the rows to libpng, and finish the output file.
//
// The road of one file, `ostrel_wireframe -ss 2 wing.dds.csv`: read_layout (layout/) keeps
// the texture size and every corner's u and v; WireframeRenderer (render/band_renderer) sorts
// the triangles by the first band of canvas rows they reach; DrawAhead (render/draw_ahead)
// draws band after band on its worker, each edge entered in closed form (render/segment) and
// painted as coverage bytes that CoverageReducer (render/coverage_reducer) turns into RGBA
// rows; PngEncoder (png/png_writer) pulls those rows into libpng, which writes them to a
// temporary file beside wing.dds.png (output/output_file, named by output/output_name) that is
// renamed over it once whole; and the report line follows. With -svg the image is an SVG
// document (svg/svg_writer) instead; with -udim there is one image per tile, each the layout
// shifted into it (convert/udim_tiles). Whatever fails on the way is printed here, once.
#include "convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "convert/messages.h"
#include "convert/udim_tiles.h"
#include "layout/layout_reader.h"
#include "output/output_file.h"
#include "output/output_name.h"
#include "platform/platform.h"
#include "png/png_writer.h"
#include "render/band_renderer.h"
#include "render/draw_ahead.h"
#include "render/placement.h"
#include "render/uv_report.h"
#include "svg/svg_writer.h"

namespace ostrel {
namespace {

constexpr std::size_t kDoublesPerTriangle = 6;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// The one place where a failed file is reported: "<subject>: <message>", the subject's control
// characters escaped.
void report_failure(Messages& messages, const std::string& subject, const std::string& message) {
    messages.failure(printable(subject) + ": " + message + "\n");
}

void report_system_error(Messages& messages, const std::string& subject, int error) {
    report_failure(messages, subject, std::strerror(error));
}

// Memory ran out: always said of the layout.
void report_out_of_memory(Messages& messages, const char* layout_path) {
    messages.memory_failure(printable(layout_path) + ": " + std::strerror(ENOMEM) + "\n");
}

// Every size from 1 to kMaxTextureSize works at every factor: the drawing is held one band at a
// time, so memory does not grow with the factor.
bool texture_size_supported(int texture_size) {
    return texture_size >= 1 && texture_size <= kMaxTextureSize;
}

// Opens and reads the layout, and tells which file it is. Reading stops at a refused size.
bool load_layout(const char* path, const ConversionOptions& options, Messages& messages,
                 Layout* layout, FileIdentity* identity, bool* identified) {
    bool not_regular = false;
    const std::unique_ptr<std::FILE, FileCloser> file(
        open_layout(path, options.regular_files_only, &not_regular));
    if (!file) {
        if (not_regular) {
            report_failure(messages, path, "not a regular file");
        } else {
            report_system_error(messages, path, errno);
        }
        return false;
    }
    *identified = identify_stream(file.get(), identity);
    // A read error (a folder given as a layout, a failing disk) would otherwise pass for the
    // end of the file and yield a truncated drawing reported as a success.
    std::string err;
    // With -size the size line does not matter; otherwise a refused size ends the reading.
    const SizeCheck check = options.sized ? nullptr : texture_size_supported;
    if (!read_layout(file.get(), options.lod_filter, layout, &err, check)) {
        report_failure(messages, path, err);
        return false;
    }
    return true;
}

// Gives up a failed output, saying so when what was partly written has to stay.
void abandon_output(OutputFile* output, Messages& messages) {
    std::string left;
    int error = 0;
    if (!output->abandon(&left, &error)) {
        report_failure(messages, left, std::string("partly written and could not be removed: ") +
                                 std::strerror(error));
    }
}

// The layout being converted, as each of its images needs it.
struct LayoutInput {
    const char* path;
    const Layout* layout;
    const FileIdentity* identity;  // null when the system could not say
    std::size_t triangles;
};

// One image to write: where the corners land, where it goes, and how it is reported.
struct ImageJob {
    CanvasPlacement placement;
    std::string name;  // the output path, "-" for standard output
    bool derived = false;  // the name was derived from the layout's, and is reported
    std::string label;     // how the UV report names the image: the path, or "<path> <tile>"
    const std::vector<std::uint32_t>* members = nullptr;  // the tile's own triangles
};

// Opens the image's output, saying why not when it cannot be opened.
bool open_output(const LayoutInput& in, const std::string& name, OutputFile* output,
                 Messages& messages) {
    int error = 0;
    if (output->open(name, in.identity, &error)) return true;
    if (error == OutputFile::kWouldOverwriteLayout) {
        report_failure(messages, name, "would overwrite the layout " + printable(in.path));
    } else {
        report_system_error(messages, name, error);
    }
    return false;
}

// Finishes an output that was written (or failed with a system error, or failed otherwise with
// its message given already): commits it, or reports the failure and gives it up.
bool finish_output(OutputFile* output, bool written, int error, const std::string& subject,
                   Messages& messages) {
    if (written) written = output->commit(&error);
    if (!written && error != 0) {
        // A reader that closed standard output ends the run, as it ends any program there.
        if (output->is_stdout() && error == EPIPE) end_as_broken_pipe();
        report_system_error(messages, subject, error);
    }
    if (!written) abandon_output(output, messages);
    return written;
}

// Draws the image and encodes it as a PNG. False, with the failure reported, when the image did
// not reach its target whole. On success *coverage holds the renderer's figures.
bool write_png_image(const LayoutInput& in, const ImageJob& job, const WireframeStyle& style,
                     bool draw_ahead, UvReport* coverage, Messages& messages) {
    // Everything the drawing needs is allocated here, before the output is created: running out
    // of memory (std::bad_alloc, reported by the caller) leaves no file behind. libpng's
    // structures come first too.
    DrawAhead rows(WireframeRenderer(in.layout->uv.data(), in.triangles, job.placement, style),
                   draw_ahead ? Lookahead::kWorkerThread : Lookahead::kOnDemand);
    PngEncoder encoder;
    if (!encoder.ok()) {
        report_out_of_memory(messages, in.path);
        return false;
    }
    OutputFile output;
    if (!open_output(in, job.name, &output, messages)) return false;
    const std::string subject = output.is_stdout() ? "standard output" : job.name;
    EncodeFailure failure;
    int error = 0;
    const bool written = encoder.encode(rows, job.placement.width, job.placement.height,
                                        output.stream(), &failure);
    if (!written) {
        switch (failure.kind) {
        case EncodeFailure::Kind::kWrite: error = failure.system_error; break;
        case EncodeFailure::Kind::kMemory: report_out_of_memory(messages, in.path); break;
        case EncodeFailure::Kind::kLibpng:
            report_failure(messages, subject, "libpng error: " + failure.message);
            break;
        }
    }
    if (!finish_output(&output, written, error, subject, messages)) return false;
    coverage->covered = rows.renderer().covered_samples();
    coverage->overlapped = rows.renderer().overlapped_samples();
    coverage->samples = rows.renderer().sample_count();
    return true;
}

// The coverage figures of an image that is written as SVG: those its PNG would give, counted by
// drawing it without keeping it.
void count_coverage(const LayoutInput& in, const ImageJob& job, const WireframeStyle& style,
                    UvReport* coverage) {
    WireframeRenderer renderer(in.layout->uv.data(), in.triangles, job.placement, style);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(renderer.output_rows_per_band()) *
                                   static_cast<std::size_t>(job.placement.width) * kBytesPerPixel);
    for (int band = 0; band < renderer.band_count(); ++band) renderer.render_band(rows.data());
    coverage->covered = renderer.covered_samples();
    coverage->overlapped = renderer.overlapped_samples();
    coverage->samples = renderer.sample_count();
}

// Writes the image as an SVG document.
bool write_svg_image(const LayoutInput& in, const ImageJob& job, const SvgStyle& style,
                     Messages& messages) {
    OutputFile output;
    if (!open_output(in, job.name, &output, messages)) return false;
    const std::string subject = output.is_stdout() ? "standard output" : job.name;
    int error = 0;
    const bool written = write_svg(output.stream(), in.layout->uv.data(), in.triangles,
                                   job.placement, style, &error);
    return finish_output(&output, written, error, subject, messages);
}

// Writes one image, then its report line (for a derived name) and its UV report line.
bool convert_image(const LayoutInput& in, const ImageJob& job, const ConversionOptions& options,
                   Messages& messages) {
    WireframeStyle style = wireframe_style(options.render);
    style.count_coverage = options.stats;
    UvReport report;
    if (options.svg) {
        if (!write_svg_image(in, job, svg_style(options.render), messages)) return false;
        if (options.stats) count_coverage(in, job, style, &report);
    } else if (!write_png_image(in, job, style, options.draw_ahead, &report, messages)) {
        return false;
    }
    // Only a derived name is reported; one that begins with "-" would read like an option.
    if (job.derived && job.name[0] != '-') {
        const std::string dimensions =
            std::to_string(job.placement.width) + "x" + std::to_string(job.placement.height);
        messages.report(printable(in.path) + " \xE2\x86\x92 " + printable(job.name) + " (" +
                        dimensions + ", " + std::to_string(in.triangles) + " tris)\n");
    }
    if (options.stats) {
        count_triangles(in.layout->uv.data(), in.triangles, job.members, job.placement,
                        options.render.supersample, &report);
        const std::string line = format_uv_report(job.label, report);
        // Beside images on standard output, the report goes to standard error.
        if (options.output_path == "-") {
            messages.note(line);
        } else {
            messages.report(line);
        }
    }
    return true;
}

// One image per UDIM tile that holds a triangle, in increasing UDIM order; a failed tile is
// reported and the others still go out.
bool convert_tiles(const LayoutInput& in, const CanvasPlacement& whole,
                   const ConversionOptions& options, Messages& messages) {
    const UdimTiles tiles =
        assign_udim_tiles(in.layout->uv.data(), in.triangles, options.flip_v);
    if (tiles.outside > 0) {
        messages.note(printable(in.path) + ": " + std::to_string(tiles.outside) +
                      " triangles lie outside UDIM tiles 1001 to 1999 and are not drawn there\n");
    }
    const char* suffix = options.svg ? ".dds.svg" : ".dds.png";
    bool all_written = true;
    for (const UdimTile& tile : tiles.tiles) {
        ImageJob job;
        job.placement = whole;
        job.placement.tile_s = tile.column;
        job.placement.tile_t = tile.row;
        job.derived = options.output_path.empty();
        if (job.derived) {
            job.name = derived_tile_name(in.path, suffix, tile.number);
        } else if (options.output_path == "-") {
            job.name = "-";
        } else {
            job.name = numbered_output_name(options.output_path, tile.number);
        }
        job.label = printable(in.path) + " " + std::to_string(tile.number);
        job.members = &tile.triangles;
        if (!convert_image(in, job, options, messages)) all_written = false;
    }
    return all_written;
}

// The output's size: -size, or the layout's texture size; false, said, when it is refused.
bool output_size(const char* path, const Layout& layout, const ConversionOptions& options,
                 CanvasPlacement* placement, Messages& messages) {
    if (!options.sized) {
        const int size = layout.texture_size;
        if (!texture_size_supported(size)) {
            report_failure(messages, path, "texture size " + std::to_string(size) +
                                               " is not supported at supersampling " +
                                               std::to_string(options.render.supersample) +
                                               " (1 to " + std::to_string(kMaxTextureSize) +
                                               ")");
            return false;
        }
        placement->width = placement->height = size;
        return true;
    }
    if (!texture_size_supported(options.width) || !texture_size_supported(options.height)) {
        report_failure(messages, path, "output size " + std::to_string(options.width) + "x" +
                                           std::to_string(options.height) +
                                           " is not supported (1 to " +
                                           std::to_string(kMaxTextureSize) + " a side)");
        return false;
    }
    placement->width = options.width;
    placement->height = options.height;
    return true;
}

bool convert_layout_file(const char* path, const ConversionOptions& options,
                         Messages& messages) {
    Layout layout;
    FileIdentity identity;
    bool identified = false;
    if (!load_layout(path, options, messages, &layout, &identity, &identified)) return false;
    CanvasPlacement placement;
    placement.flip_v = options.flip_v;
    if (!output_size(path, layout, options, &placement, messages)) return false;
    if (layout.uv.size() < kDoublesPerTriangle) {
        // Not a failure (an empty LOD, say), but never a silent one.
        messages.note(printable(path) + ": no triangle to draw (" +
                      std::to_string(layout.uv.size() / 2) + " corner lines read)\n");
        return true;
    }
    const LayoutInput in{path, &layout, identified ? &identity : nullptr,
                         layout.uv.size() / kDoublesPerTriangle};
    if (options.udim) return convert_tiles(in, placement, options, messages);
    ImageJob job;
    job.placement = placement;
    job.derived = options.output_path.empty();
    job.name = job.derived ? derived_output_name(path, options.svg ? ".dds.svg" : ".dds.png")
                           : options.output_path;
    job.label = printable(path);
    return convert_image(in, job, options, messages);
}

}  // namespace

bool process_layout_file(const char* path, const ConversionOptions& options,
                         Messages& messages) {
    try {
        return convert_layout_file(path, options, messages);
    } catch (const std::bad_alloc&) {
        // The vertex list, the renderer's buffers or the output name could not be allocated.
        report_out_of_memory(messages, path);
        return false;
    }
}

}  // namespace ostrel
