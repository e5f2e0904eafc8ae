// Converting one layout file into one wireframe PNG: the pipeline's driver.
#pragma once

#include <string>

#include "render/render_settings.h"

namespace ostrel {

// The largest texture size, at every supersampling factor (a canvas of up to 65536 pixels a side).
inline constexpr int kMaxTextureSize = 16384;

// What one conversion needs besides the layout's path.
struct ConversionOptions {
    RenderSettings render;
    int lod_filter = -1;      // -1: every LOD
    std::string output_path;  // empty: the name derived from the layout's; "-": standard output
};

// Reads the layout file at path, draws every triangle's three edges, reduces a supersampled
// drawing, and writes the PNG to the target that options.output_path chooses: the name derived
// from path (then prints the report line "<path> → <name> (<size>x<size>, <n> tris)", unless
// the name begins with "-"), the named file, or standard output ("-").
//
// Every failure is reported here, on standard error and naming the path, and gives up this
// file only: the layout cannot be opened or read, the texture size is outside the supported
// range, memory runs out, or the output cannot be written. A file with fewer than three usable
// corners produces no output and no message.
void process_layout_file(const char* path, const ConversionOptions& options);

}  // namespace ostrel
