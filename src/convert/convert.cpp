// One layout file to one PNG: read, size check, draw every edge, reduce, write, report.
#include "convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "convert/layout.h"
#include "convert/output_name.h"
#include "convert/png_writer.h"
#include "convert/report.h"
#include "render/canvas/canvas.h"
#include "render/downsample.h"
#include "render/line.h"
#include "settings/render_settings.h"

namespace ostrel {
namespace {

constexpr std::size_t kDoublesPerTriangle = 6;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Opens and reads the layout, reporting a failure to open or read it.
bool load_layout(const char* path, int lod_filter, Layout* layout) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file) {
        report_system_error(path, errno);
        return false;
    }
    // A read error (a folder given as a layout, a failing disk) would otherwise pass for the
    // end of the file and yield a truncated drawing reported as a success.
    if (!read_layout(file.get(), lod_filter, layout)) {
        report_system_error(path, errno);
        return false;
    }
    return true;
}

bool texture_size_supported(const char* path, int texture_size, int supersample) {
    const int limit = max_texture_size(supersample);
    if (texture_size >= 1 && texture_size <= limit) return true;
    std::fprintf(stderr, "%s: texture size %d is not supported at supersampling %d (1 to %d)\n",
                 path, texture_size, supersample, limit);
    return false;
}

// Draws the three edges of every triangle, A to B, B to C and C to A, on a canvas of
// side = texture size × supersample, and reduces it by the factor. Corner (u, v) maps to
// (u × (side − 1), v × (side − 1)) with v growing downwards. Returns the texture-size image,
// or null when memory runs out.
PixelBuffer render_wireframe(const Layout& layout, int supersample) {
    const int side = layout.texture_size * supersample;
    PixelBuffer canvas = allocate_pixels(side, side);
    if (!canvas) return nullptr;

    const double scale = side - 1.0;
    const std::vector<double>& uv = layout.uv;
    for (std::size_t t = 0; t + kDoublesPerTriangle <= uv.size(); t += kDoublesPerTriangle) {
        const double ax = uv[t] * scale, ay = uv[t + 1] * scale;
        const double bx = uv[t + 2] * scale, by = uv[t + 3] * scale;
        const double cx = uv[t + 4] * scale, cy = uv[t + 5] * scale;
        draw_thick_line(canvas.get(), side, side, ax, ay, bx, by);
        draw_thick_line(canvas.get(), side, side, bx, by, cx, cy);
        draw_thick_line(canvas.get(), side, side, cx, cy, ax, ay);
    }
    if (supersample == 1) return canvas;
    // The drawing canvas is released as soon as the reduced one exists.
    return downsample_canvas(canvas.get(), side, side, supersample);
}

void write_and_report(const char* path, const std::uint8_t* image, const Layout& layout) {
    const int size = layout.texture_size;
    const char* output_path = render_settings().output_path;
    if (output_path[0] != '\0') {  // "-" or a named file: no report line
        write_png_image(image, size, size, output_path);
        return;
    }
    const std::string name = derived_output_name(path);
    if (!write_png_image(image, size, size, name.c_str())) return;
    // A name that begins with "-" would read like an option in the report; it stays silent.
    if (name[0] == '-') return;
    const auto triangles = static_cast<long long>(layout.uv.size() / kDoublesPerTriangle);
    std::printf("%s \xE2\x86\x92 %s (%dx%d, %lld tris)\n", path, name.c_str(), size, size,
                triangles);
}

void convert_layout_file(const char* path) {
    const RenderSettings& settings = render_settings();
    Layout layout;
    if (!load_layout(path, settings.lod_filter, &layout)) return;
    if (layout.uv.size() < kDoublesPerTriangle) return;  // no triangle: nothing to draw
    if (!texture_size_supported(path, layout.texture_size, settings.supersample)) return;

    const PixelBuffer image = render_wireframe(layout, settings.supersample);
    if (!image) {
        report_system_error(path, ENOMEM);
        return;
    }
    write_and_report(path, image.get(), layout);
}

}  // namespace

int max_texture_size(int supersample) {
    const int by_canvas = supersample > 0 ? kMaxCanvasSide / supersample : kMaxTextureSize;
    return by_canvas < kMaxTextureSize ? by_canvas : kMaxTextureSize;
}

void process_layout_file(const char* path) {
    try {
        convert_layout_file(path);
    } catch (const std::bad_alloc&) {
        // The vertex list or the output name could not grow.
        report_system_error(path, ENOMEM);
    }
}

}  // namespace ostrel
