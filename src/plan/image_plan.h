// The plan: a layout and the options give the list of images to write, each with its target,
// size, placement and style, before anything is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/check_rules.h"
#include "convert/failure.h"
#include "plan/canvas.h"
#include "plan/output_name.h"
#include "plan/texture_source.h"
#include "plan/udim_tiles.h"
#include "read/layout.h"
#include "render/render_settings.h"

namespace ostrel {

enum class ImageFormat { kPng, kSvg };

class TextureCache;  // read/texture_cache

// Everything that decides the images of one input, as the command line gives it.
struct ConversionOptions {
    RenderSettings render;
    int lod_filter = -1;      // -1: every LOD
    std::string output_path;  // empty: the name derived from the input's; "-": standard output
    // -o DIR/: derived names, each in this folder (it ends with a separator); output_path empty
    std::string output_folder;
    // Directory mode: what is not a regular file (a folder, a FIFO, a device) is not read.
    bool regular_files_only = false;
    bool stats = false;       // print the UV report line for each image written
    bool flip_v = false;      // v runs up
    bool sized = false;       // the output's size comes from -size, not from the layout
    int width = 0;            // -size W or WxH
    int height = 0;
    bool udim = false;        // one image per UDIM tile
    bool svg = false;         // SVG documents instead of PNG images
    // Meshes: the UV set (by name when uv_name is not empty), what makes one image, and
    // whether every triangle edge is drawn instead of the polygons' authored edges.
    int uv_index = 0;
    std::string uv_name;
    PartSplit split = PartSplit::kMaterial;
    bool triangle_edges = false;
    // Draw the next band on a second thread while libpng encodes; the same image without it.
    bool draw_ahead = true;
    // The UV checks: -n writes no image, -json prints one JSON line an image instead of the
    // report lines, -gap marks the pairs of islands closer than gap_limit texels (none when it
    // is not above 0), -check lists the rules every image is checked against.
    bool dry_run = false;
    bool json = false;
    double gap_limit = 0.0;
    std::vector<CheckRule> checks;
    UnderOption under;  // -under and -underalpha
    // The run's decoded textures, shared by its workers (cli/run makes it); null: each input
    // decodes its own.
    TextureCache* textures = nullptr;
    // Threads that one input's gap search may use: the processors left to each worker.
    unsigned analysis_threads = 1;
};

// One image to write.
struct ImageJob {
    CanvasPlacement placement;
    WireframeStyle style;
    ImageFormat format = ImageFormat::kPng;
    std::string target;     // the output path, "-" for standard output
    bool derived = false;   // the target was derived from the input's name, and is reported
    // How the report lines name the image: the path, then the part and the tile when there
    // are several: "ship.fbx Hull 1001".
    std::string label;
    const std::vector<std::uint32_t>* members = nullptr;  // a tile's own triangles; null: all
    const std::vector<std::uint32_t>* drawn = nullptr;    // those that may reach it; null: all
    TriangleLooks looks;    // per-triangle colours and edges, and gap marks: set when drawn
    TextureSource under;    // what is drawn under the lines: nothing unless -under
};

// The images of one input, in the order they are written.
struct ImagePlan {
    std::vector<ImageJob> jobs;
    UdimTiles tiles;  // with -udim: the tiles the jobs draw, and the triangles outside them
};

// Whether a texture size can be drawn: 1 to kMaxTextureSize, at every factor (the drawing is
// held one band at a time, so memory does not grow with the factor).
bool texture_size_supported(int texture_size);

// The target of an input's single image, or of its part (a mesh's image among several): -o,
// or the name derived from the input's, in the -o folder when one is given; a part's name goes
// before the image suffix ("ship.Hull.uv.png"), or before -o's extension ("out.Hull.png").
std::string image_target(const std::string& path, const ConversionOptions& options,
                         std::string_view part = {});

// The targets of the UDIM tiles of an input or of its part: numbered from -o, or derived from
// the input's name, in the -o folder when one is given; the part's name comes before the tile
// number ("ship.Hull.1001.uv.png").
NameFamily tile_targets(const std::string& path, const ConversionOptions& options,
                        std::string_view part = {});

// Every name that an input's parts could give their images ("ship.<part>.uv.png", also with
// tile numbers, or "out.<part>.png"): the prefix and suffix around any part name.
NameFamily part_targets(const std::string& path, const ConversionOptions& options);

// Whether -size, when given, is a size that can be drawn; false with the failure added. Asked
// before the input is read.
bool requested_size_supported(const std::string& path, const ConversionOptions& options,
                              Failures* failures);

// Plans the images of the layout read from path (a layout file's, or a mesh's part named by
// layout.part): the output's size (-size, or the layout's texture size), then one image, or
// one per UDIM tile that holds a triangle in increasing UDIM order, each with its target
// (derived from path, -o, or numbered from -o for tiles and parts). Returns false with the
// failure added when the size is refused. May throw std::bad_alloc.
bool plan_images(const std::string& path, const Layout& layout,
                 const ConversionOptions& options, ImagePlan* plan, Failures* failures);

}  // namespace ostrel
