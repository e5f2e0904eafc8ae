// One layout file to one PNG, the whole pipeline in order: read the layout, check its size,
// sort its triangles into bands, draw each band's edges as coverage and reduce it to image rows
// (one band ahead, on a worker thread), hand the rows to libpng, and finish the output file.
//
// The road of one file, `ostrel_wireframe -ss 2 wing.dds.csv`: read_layout (layout/) keeps
// the texture size and every corner's u and v; WireframeRenderer (render/band_renderer) sorts
// the triangles by the first band of canvas rows they reach; DrawAhead (render/draw_ahead)
// draws band after band on its worker, each edge entered in closed form (render/segment) and
// painted as coverage bytes that CoverageReducer (render/coverage_reducer) turns into RGBA
// rows; PngEncoder (png/png_writer) pulls those rows into libpng, which writes them to the
// OutputFile (output/output_file) named by derived_output_name (output/output_name); and the
// report line follows. Whatever fails on the way is printed here, once.
#include "convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "layout/layout_reader.h"
#include "output/output_file.h"
#include "output/output_name.h"
#include "png/png_writer.h"
#include "render/band_renderer.h"
#include "render/draw_ahead.h"

namespace ostrel {
namespace {

constexpr std::size_t kDoublesPerTriangle = 6;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// The one place where a failed file is reported: "<subject>: <message>" on standard error.
void report_failure(const char* subject, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", subject, message.c_str());
}

// Opens and reads the layout.
bool load_layout(const char* path, int lod_filter, Layout* layout, std::string* err) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file) {
        *err = std::strerror(errno);
        return false;
    }
    // A read error (a folder given as a layout, a failing disk) would otherwise pass for the
    // end of the file and yield a truncated drawing reported as a success.
    return read_layout(file.get(), lod_filter, layout, err);
}

// Every size from 1 to kMaxTextureSize works at every factor: the drawing is held one band at a
// time, so memory does not grow with the factor.
bool texture_size_supported(int texture_size) {
    return texture_size >= 1 && texture_size <= kMaxTextureSize;
}

// Encodes the rows into the output at output_path. False, with the failure reported, when the
// image did not reach its target whole.
bool write_image(RowSource& rows, int size, const std::string& output_path) {
    // libpng's structures come first: without them no output is touched.
    PngEncoder encoder;
    if (!encoder.ok()) {
        report_failure(output_path == "-" ? "standard output" : output_path.c_str(),
                       std::strerror(ENOMEM));
        return false;
    }
    OutputFile output;
    std::string err;
    if (!output.open(output_path, &err)) {
        report_failure(output.subject(), err);
        return false;
    }
    if (!encoder.encode(rows, size, size, output.stream(), &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());  // libpng's own line, as libpng prints it
        return false;
    }
    if (!output.commit(&err)) {
        report_failure(output.subject(), err);
        return false;
    }
    return true;
}

void convert_layout_file(const char* path, const ConversionOptions& options) {
    Layout layout;
    std::string err;
    if (!load_layout(path, options.lod_filter, &layout, &err)) {
        report_failure(path, err);
        return;
    }
    if (layout.uv.size() < kDoublesPerTriangle) return;  // no triangle: nothing to draw
    const int size = layout.texture_size;
    if (!texture_size_supported(size)) {
        std::fprintf(stderr, "%s: texture size %d is not supported at supersampling %d (1 to %d)\n",
                     path, size, options.render.supersample, kMaxTextureSize);
        return;
    }

    // Everything the drawing needs is allocated here, before the output is created: running out
    // of memory (std::bad_alloc, reported by the caller) leaves no file behind.
    const std::size_t triangles = layout.uv.size() / kDoublesPerTriangle;
    DrawAhead rows(WireframeRenderer(layout.uv.data(), triangles, size,
                                     wireframe_style(options.render)),
                   Lookahead::kWorkerThread);
    const bool derived = options.output_path.empty();
    const std::string name = derived ? derived_output_name(path) : options.output_path;
    if (!write_image(rows, size, name)) return;
    // Only a derived name is reported; one that begins with "-" would read like an option.
    if (!derived || name[0] == '-') return;
    std::printf("%s \xE2\x86\x92 %s (%dx%d, %lld tris)\n", path, name.c_str(), size, size,
                static_cast<long long>(triangles));
}

}  // namespace

void process_layout_file(const char* path, const ConversionOptions& options) {
    try {
        convert_layout_file(path, options);
    } catch (const std::bad_alloc&) {
        // The vertex list, the renderer's buffers or the output name could not be allocated.
        report_failure(path, std::strerror(ENOMEM));
    }
}

}  // namespace ostrel
