// Converting one layout file into one wireframe PNG: the pipeline's driver.
#pragma once

#include <string>

#include "convert/messages.h"
#include "render/render_settings.h"

namespace ostrel {

// The largest texture size, at every supersampling factor (a canvas of up to 65536 pixels a side).
inline constexpr int kMaxTextureSize = 16384;

// What one conversion needs besides the layout's path.
struct ConversionOptions {
    RenderSettings render;
    int lod_filter = -1;      // -1: every LOD
    std::string output_path;  // empty: the name derived from the layout's; "-": standard output
    // Directory mode: what is not a regular file (a folder, a FIFO, a device) is not read.
    bool regular_files_only = false;
    bool stats = false;       // print the UV report line for each image written
    bool flip_v = false;      // v runs up
    bool sized = false;       // the output's size comes from -size, not from the layout
    int width = 0;            // -size W or WxH
    int height = 0;
    bool udim = false;        // one image per UDIM tile
    bool svg = false;         // SVG documents instead of PNG images
    // Draw the next band on a second thread while libpng encodes; the same image without it.
    bool draw_ahead = true;
};

// Reads the layout file at path, draws every triangle's three edges, reduces a supersampled
// drawing, and writes the PNG to the target that options.output_path chooses: the name derived
// from path (then prints the report line "<path> → <name> (<size>x<size>, <n> tris)", unless
// the name begins with "-"), the named file, or standard output ("-"). The image reaches its
// target whole or not at all (output/output_file).
//
// Every failure is reported here, through messages.failure(), in one line that names its file (and a
// second one when a partly written file could not be removed): the layout cannot be opened or
// read or is not a regular file where only those are read, the texture size is outside the
// supported range, memory runs out, the output would overwrite the layout, or the output cannot
// be created or written. Returns false after any such failure. A file with fewer than three
// usable corners produces no output, says "<path>: no triangle to draw (<n> corner lines
// read)", and counts as done.
bool process_layout_file(const char* path, const ConversionOptions& options, Messages& messages);

}  // namespace ostrel
