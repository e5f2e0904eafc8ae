// Layout file reading with the C library's own lenient scanners, line by line as fgets reads.
#include "convert/layout.h"

#include <climits>
#include <cstdio>

namespace ostrel {
namespace {

constexpr std::size_t kFirstVertexCapacity = 65536;  // doubles: room for 32,768 corners

}  // namespace

void scan_size_line(const char* line, int* size) {
    // "%lld" accepts exactly what "%d" accepts; the wider field lets an overlong number
    // saturate instead of wrapping (glibc's "%d" would read 4294967312 as 16).
    long long value = 0;
    if (std::sscanf(line, "%lld", &value) != 1) return;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    *size = static_cast<int>(value);
}

bool scan_vertex_line(const char* line, double* u, double* v, int* lod) {
    *lod = 0;
    return std::sscanf(line, "%lf,%lf,%d", u, v, lod) > 1;
}

bool read_layout(std::FILE* stream, int lod_filter, Layout* layout) {
    char line[kLineBufferSize];
    long line_number = 0;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        ++line_number;
        if (line_number == 1) continue;  // the header line says nothing we use
        if (line_number == 2) {
            scan_size_line(line, &layout->texture_size);
            continue;
        }
        double u = 0.0;
        double v = 0.0;
        int lod = 0;
        if (!scan_vertex_line(line, &u, &v, &lod)) continue;
        if (lod_filter != -1 && lod != lod_filter) continue;
        if (layout->uv.capacity() == 0) layout->uv.reserve(kFirstVertexCapacity);
        layout->uv.push_back(u);
        layout->uv.push_back(v);
    }
    return !std::ferror(stream);
}

}  // namespace ostrel
