// Planning one input's images: the size policy, the single image or the UDIM tiles, and every
// target's name, decided in one place.
#include "plan/image_plan.h"

#include <algorithm>
#include <cstdint>

#include "plan/output_name.h"
#include "platform/platform.h"

namespace ostrel {
namespace {

// The output's size: -size, or the layout's texture size; false, said, when it is refused.
bool output_size(const std::string& path, const Layout& layout,
                 const ConversionOptions& options, CanvasPlacement* placement,
                 Failures* failures) {
    if (!options.sized) {
        const int size = layout.texture_size;
        if (size <= 0 && layout.size_converted) {
            // Most likely no size line at all: a corner, or a header line, stands there.
            failures->push_back({path, "line 2 should hold the texture size, found \"" +
                                           printable(layout.size_line) + "\""});
            return false;
        }
        if (!texture_size_supported(size)) {
            failures->push_back({path, "texture size " + std::to_string(size) +
                                           " is not supported at supersampling " +
                                           std::to_string(options.render.supersample) +
                                           " (1 to " + std::to_string(kMaxTextureSize) + ")"});
            return false;
        }
        placement->width = placement->height = size;
        return true;
    }
    if (!requested_size_supported(path, options, failures)) return false;
    placement->width = options.width;
    placement->height = options.height;
    return true;
}

// The image's target: derived from the input's name, -o itself, or -o numbered for a tile.
void name_target(const std::string& path, const ConversionOptions& options, int tile,
                 ImageJob* job) {
    const char* suffix = job->format == ImageFormat::kSvg ? ".dds.svg" : ".dds.png";
    job->derived = options.output_path.empty();
    if (job->derived) {
        job->target = placed_derived_name(tile == 0 ? derived_output_name(path, suffix)
                                                    : derived_tile_name(path, suffix, tile),
                                          options);
    } else if (options.output_path == "-" || tile == 0) {
        job->target = options.output_path;
    } else {
        job->target = numbered_output_name(options.output_path, tile);
    }
}

}  // namespace

std::string placed_derived_name(const std::string& name, const ConversionOptions& options) {
    if (options.output_folder.empty()) return name;
    return options.output_folder + name.substr(last_component_start(name));
}

bool requested_size_supported(const std::string& path, const ConversionOptions& options,
                              Failures* failures) {
    if (!options.sized) return true;
    if (texture_size_supported(options.width) && texture_size_supported(options.height)) {
        return true;
    }
    failures->push_back({path, "output size " + std::to_string(options.width) + "x" +
                                   std::to_string(options.height) + " is not supported (1 to " +
                                   std::to_string(kMaxTextureSize) + " a side)"});
    return false;
}

bool texture_size_supported(int texture_size) {
    return texture_size >= 1 && texture_size <= kMaxTextureSize;
}

bool plan_images(const std::string& path, const Layout& layout,
                 const ConversionOptions& options, ImagePlan* plan, Failures* failures) {
    ImageJob image;
    image.placement.flip_v = options.flip_v;
    if (!output_size(path, layout, options, &image.placement, failures)) return false;
    image.style = wireframe_style(options.render);
    image.style.count_coverage = options.stats;
    image.format = options.svg ? ImageFormat::kSvg : ImageFormat::kPng;
    image.label = printable(path);
    if (!options.udim) {
        name_target(path, options, 0, &image);
        plan->jobs.push_back(image);
        return true;
    }
    const std::size_t triangles = layout.uv.size() / 6;
    plan->tiles = assign_udim_tiles(layout.uv.data(), triangles, options.flip_v);
    // Each tile draws only what may reach it: the brush and the rounding of corners to
    // pixels, two canvas pixels more, around each triangle's box.
    const double reach = static_cast<double>(std::max<std::int64_t>(image.style.radius, 0)) + 2.0;
    const int factor = image.style.factor;
    find_drawn_triangles(layout.uv.data(), triangles, options.flip_v,
                         reach / (image.placement.width * factor - 1.0),
                         reach / (image.placement.height * factor - 1.0), &plan->tiles);
    for (const UdimTile& tile : plan->tiles.tiles) {
        ImageJob job = image;
        job.placement.tile_s = tile.column;
        job.placement.tile_t = tile.row;
        name_target(path, options, tile.number, &job);
        job.label = printable(path) + " " + std::to_string(tile.number);
        job.members = &tile.triangles;
        job.drawn = &tile.drawn;
        plan->jobs.push_back(std::move(job));
    }
    return true;
}

}  // namespace ostrel
