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
// renamed over it once whole; and the report line follows. Whatever fails on the way is printed
// here, once.
#include "convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "convert/messages.h"
#include "layout/layout_reader.h"
#include "output/output_file.h"
#include "output/output_name.h"
#include "platform/platform.h"
#include "png/png_writer.h"
#include "render/band_renderer.h"
#include "render/draw_ahead.h"
#include "render/uv_report.h"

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
    if (!read_layout(file.get(), options.lod_filter, layout, &err, texture_size_supported)) {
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

// Encodes the rows into the output at output_path. False, with the failure reported, when the
// image did not reach its target whole.
bool write_image(RowSource& rows, int size, const char* layout_path,
                 const FileIdentity* layout_identity, const std::string& output_path,
                 Messages& messages) {
    // libpng's structures come first: without them no output is touched.
    PngEncoder encoder;
    if (!encoder.ok()) {
        report_system_error(messages, layout_path, ENOMEM);
        return false;
    }
    OutputFile output;
    int error = 0;
    if (!output.open(output_path, layout_identity, &error)) {
        if (error == OutputFile::kWouldOverwriteLayout) {
            report_failure(messages, output_path,
                           "would overwrite the layout " + printable(layout_path));
        } else {
            report_system_error(messages, output_path, error);
        }
        return false;
    }
    const std::string subject = output.is_stdout() ? "standard output" : output_path;
    EncodeFailure failure;
    bool written = encoder.encode(rows, size, size, output.stream(), &failure);
    if (!written) {
        switch (failure.kind) {
        case EncodeFailure::Kind::kWrite: error = failure.system_error; break;
        case EncodeFailure::Kind::kMemory:
            report_system_error(messages, layout_path, ENOMEM);
            break;
        case EncodeFailure::Kind::kLibpng:
            report_failure(messages, subject, "libpng error: " + failure.message);
            break;
        }
    } else {
        written = output.commit(&error);
    }
    if (!written && error != 0) {
        // A reader that closed standard output ends the run, as it ends any program there.
        if (output.is_stdout() && error == EPIPE) end_as_broken_pipe();
        report_system_error(messages, subject, error);
    }
    if (!written) abandon_output(&output, messages);
    return written;
}

bool convert_layout_file(const char* path, const ConversionOptions& options,
                         Messages& messages) {
    Layout layout;
    FileIdentity identity;
    bool identified = false;
    if (!load_layout(path, options, messages, &layout, &identity, &identified)) return false;
    const int size = layout.texture_size;
    if (!texture_size_supported(size)) {
        report_failure(messages, path, "texture size " + std::to_string(size) +
                                 " is not supported at supersampling " +
                                 std::to_string(options.render.supersample) + " (1 to " +
                                 std::to_string(kMaxTextureSize) + ")");
        return false;
    }
    if (layout.uv.size() < kDoublesPerTriangle) {
        // Not a failure (an empty LOD, say), but never a silent one.
        report_failure(messages, path, "no triangle to draw (" +
                                           std::to_string(layout.uv.size() / 2) +
                                           " corner lines read)");
        return true;
    }

    // Everything the drawing needs is allocated here, before the output is created: running out
    // of memory (std::bad_alloc, reported by the caller) leaves no file behind.
    const std::size_t triangles = layout.uv.size() / kDoublesPerTriangle;
    WireframeStyle style = wireframe_style(options.render);
    style.count_coverage = options.stats;
    DrawAhead rows(WireframeRenderer(layout.uv.data(), triangles, size, style),
                   Lookahead::kWorkerThread);
    const bool derived = options.output_path.empty();
    const std::string name = derived ? derived_output_name(path) : options.output_path;
    if (!write_image(rows, size, path, identified ? &identity : nullptr, name, messages)) {
        return false;
    }
    // Only a derived name is reported; one that begins with "-" would read like an option.
    if (derived && name[0] != '-') {
        const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
        messages.report(printable(path) + " \xE2\x86\x92 " + printable(name) + " (" +
                        dimensions + ", " + std::to_string(triangles) + " tris)\n");
    }
    if (options.stats) {
        UvReport report;
        count_triangles(layout.uv.data(), triangles, size * options.render.supersample - 1.0,
                        &report);
        report.covered = rows.renderer().covered_samples();
        report.overlapped = rows.renderer().overlapped_samples();
        report.samples = rows.renderer().sample_count();
        const std::string line = format_uv_report(printable(path), report);
        // Beside images on standard output, the report goes to standard error.
        if (options.output_path == "-") {
            messages.note(line);
        } else {
            messages.report(line);
        }
    }
    return true;
}

}  // namespace

bool process_layout_file(const char* path, const ConversionOptions& options,
                         Messages& messages) {
    try {
        return convert_layout_file(path, options, messages);
    } catch (const std::bad_alloc&) {
        // The vertex list, the renderer's buffers or the output name could not be allocated.
        report_system_error(messages, path, ENOMEM);
        return false;
    }
}

}  // namespace ostrel
