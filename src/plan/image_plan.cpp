// Planning one input's images: the size policy, the single image or the UDIM tiles, and every
// target's name, decided in one place.
#include "plan/image_plan.h"

#include <algorithm>
#include <cstdint>

#include "plan/output_name.h"
#include "platform/platform.h"
#include "read/input_format.h"

namespace ostrel {
namespace {

// The output's size: -size, or the layout's texture size; false, said, when it is refused.
bool output_size(const std::string& path, const Layout& layout,
                 const ConversionOptions& options, CanvasPlacement* placement,
                 Failures* failures) {
    if (!options.sized) {
        const int size = layout.texture_size;
        // Tested before the range check, which would refuse the same size but could report only a
        // number. The line's own text goes through printable, so that control characters in it
        // cannot break the message.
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
    // A refusal adds its failure on each call, so a caller that has already asked this must stop
    // at the first false or the message appears twice.
    if (!requested_size_supported(path, options, failures)) return false;
    placement->width = options.width;
    placement->height = options.height;
    return true;
}

// A derived image name as the options place it: where the input is, or in the -o folder.
std::string placed_derived_name(const std::string& name, const ConversionOptions& options) {
    if (options.output_folder.empty()) return name;
    // The folder ends with a separator, so plain joining is enough; the input's own folder is
    // dropped from the name.
    return options.output_folder + name.substr(last_component_start(name));
}

std::string_view image_suffix(const std::string& path, const ConversionOptions& options) {
    return input_image_suffix(path, options.svg);
}

}  // namespace

NameFamily part_targets(const std::string& path, const ConversionOptions& options) {
    // An explicit output path is used as given, so output_folder plays no part here.
    if (!options.output_path.empty()) return numbered_output_family(options.output_path);
    NameFamily family = derived_tile_family(path, image_suffix(path, options));
    // Only the prefix carries the folders; the suffix follows the part or tile name and stays as
    // it is.
    family.prefix = placed_derived_name(family.prefix, options);
    return family;
}

std::string image_target(const std::string& path, const ConversionOptions& options,
                         std::string_view part) {
    // Standard output has no name to put a part into, so "-" falls through and is returned
    // unchanged.
    if (!part.empty() && options.output_path != "-") {
        return part_targets(path, options).member(part);
    }
    if (!options.output_path.empty()) return options.output_path;
    return placed_derived_name(derived_output_name(path, image_suffix(path, options)), options);
}

NameFamily tile_targets(const std::string& path, const ConversionOptions& options,
                        std::string_view part) {
    NameFamily family = part_targets(path, options);
    // The part joins the prefix, leaving the family's variable place to the tile number: "ship"
    // and "Hull" make the prefix "ship.Hull", and tile 1001 then gives "ship.Hull.1001.uv.png".
    if (!part.empty()) {
        family.prefix += '.';
        family.prefix += part;
    }
    return family;
}

bool requested_size_supported(const std::string& path, const ConversionOptions& options,
                              Failures* failures) {
    // Without -size there is nothing to judge yet; the layout's own size is checked in output_size
    // once it has been read.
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

// Fills one job with all that the images share, then adds it as it is or copies it for each tile.
// A refused size returns before the plan is touched. Jobs are appended but the tiles are replaced,
// so each call needs a fresh plan: older tile jobs would point into tiles that are gone.
bool plan_images(const std::string& path, const Layout& layout,
                 const ConversionOptions& options, ImagePlan* plan, Failures* failures) {
    ImageJob image;
    image.placement.flip_v = options.flip_v;
    if (!output_size(path, layout, options, &image.placement, failures)) return false;
    image.style = wireframe_style(options.render);
    image.style.count_coverage = options.stats;
    image.format = options.svg ? ImageFormat::kSvg : ImageFormat::kPng;
    image.label = printable(path);
    if (!layout.part.empty()) {
        image.label += ' ';
        image.label += printable(layout.part);
    }
    // Stays true with an -o folder, since that changes only where the derived name is placed.
    image.derived = options.output_path.empty();
    if (!options.udim) {
        image.target = image_target(path, options, layout.part);
        image.under = layout.mesh
                          ? mesh_under_texture(layout.material_texture, options.under, 0)
                          : layout_under_texture(path, options.under, 0);
        plan->jobs.push_back(image);
        return true;
    }
    // Three corners of two doubles each: 12 values are 2 triangles.
    const std::size_t triangles = layout.uv.size() / 6;
    plan->tiles = assign_udim_tiles(layout.uv.data(), triangles, options.flip_v);
    // Each tile draws only what may reach it: the brush and the rounding of corners to
    // pixels, two canvas pixels more, around each triangle's box.
    const double reach = static_cast<double>(std::max<std::int64_t>(image.style.radius, 0)) + 2.0;
    const int factor = image.style.factor;
    // Turns canvas pixels into drawing coordinates by dividing by the scale CanvasMapping
    // multiplies by. With radius 1, factor 2 and width 1024, the reach is 3 pixels, or 3 / 2047,
    // about 0.0015 of a tile.
    find_drawn_triangles(layout.uv.data(), triangles, options.flip_v,
                         reach / (image.placement.width * factor - 1.0),
                         reach / (image.placement.height * factor - 1.0), &plan->tiles);
    const NameFamily family = tile_targets(path, options, layout.part);
    // Must go by reference into plan->tiles, because the jobs keep pointers to each tile's lists.
    // A local copy would leave them dangling, and so would changing the tiles afterwards; a copied
    // plan's jobs still point into the original. With no tiles, no job is added and planning still
    // succeeds.
    for (const UdimTile& tile : plan->tiles.tiles) {
        ImageJob job = image;
        // The offsets are subtracted from a corner's drawing coordinates, so in column 1 a corner
        // at s = 1.25 lands at 0.25 of the image's width.
        job.placement.tile_s = tile.column;
        job.placement.tile_t = tile.row;
        // Standard output takes every tile in turn.
        job.target = options.output_path == "-" ? "-" : family.member(tile.number);
        job.label = image.label + " " + std::to_string(tile.number);
        job.members = &tile.triangles;
        job.drawn = &tile.drawn;
        job.under = layout.mesh
                        ? mesh_under_texture(layout.material_texture, options.under, tile.number)
                        : layout_under_texture(path, options.under, tile.number);
        plan->jobs.push_back(std::move(job));
    }
    return true;
}

}  // namespace ostrel
