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
#include "render/wireframe.h"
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

// Every size from 1 to kMaxTextureSize works at every factor: the drawing is held one band at a
// time, so memory does not grow with the factor.
bool texture_size_supported(const char* path, int texture_size, int supersample) {
    if (texture_size >= 1 && texture_size <= kMaxTextureSize) return true;
    std::fprintf(stderr, "%s: texture size %d is not supported at supersampling %d (1 to %d)\n",
                 path, texture_size, supersample, kMaxTextureSize);
    return false;
}

// The wireframe as the PNG writer takes it: rendered band by band as rows are asked for.
class WireframeRows final : public RowSource {
public:
    explicit WireframeRows(WireframeStream* stream) : stream_(stream) {}
    const std::uint8_t* next_row() override { return stream_->next_row(); }

private:
    WireframeStream* stream_;
};

// Writes the image to the target the settings choose and prints the report line for a derived
// name once the whole image is written.
void write_and_report(const char* path, WireframeStream* stream, const Layout& layout) {
    const int size = layout.texture_size;
    WireframeRows rows(stream);
    const char* output_path = render_settings().output_path;
    if (output_path[0] != '\0') {  // "-" or a named file: no report line
        write_png_rows(rows, size, size, output_path);
        return;
    }
    const std::string name = derived_output_name(path);
    if (!write_png_rows(rows, size, size, name.c_str())) return;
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

    // Everything the drawing needs is allocated here, before the output is created: running out
    // of memory (std::bad_alloc, reported by the caller) leaves no file behind.
    WireframeRenderer renderer(layout.uv.data(), layout.uv.size() / kDoublesPerTriangle,
                               layout.texture_size, wireframe_style(settings));
    // Bands are drawn on a second thread while libpng encodes the ones before them.
    WireframeStream stream(&renderer, true);
    write_and_report(path, &stream, layout);
}

}  // namespace

void process_layout_file(const char* path) {
    try {
        convert_layout_file(path);
    } catch (const std::bad_alloc&) {
        // The vertex list, the renderer's buffers or the output name could not be allocated.
        report_system_error(path, ENOMEM);
    }
}

}  // namespace ostrel
