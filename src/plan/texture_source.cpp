// Resolving the texture under a layout's images: the explicit -under file, or the name that
// -under auto derives from the layout's.
#include "plan/texture_source.h"

#include <string_view>

#include "platform/platform.h"
#include "read/input_format.h"

namespace ostrel {

std::string auto_texture_name(const std::string& layout_path, int tile) {
    // Standard input ("-", shown as "standard input") has no layout name to derive one from.
    std::string_view before;
    std::string_view after;
    if (!split_input_ending(layout_path, &before, &after)) return "";
    std::string name(before);
    if (tile > 0) {
        name += '.';
        name += std::to_string(tile);
    }
    name += ".dds";
    name += after;
    return name;
}

TextureSource layout_under_texture(const std::string& layout_path, const UnderOption& under,
                                   int tile) {
    TextureSource source;
    source.keep_alpha = under.keep_alpha;
    switch (under.mode) {
    case UnderOption::Mode::kNone: return source;
    case UnderOption::Mode::kFile:
        source.kind = TextureSource::Kind::kFile;
        source.path = under.file;
        source.pinned = true;
        return source;
    case UnderOption::Mode::kAuto:
        source.path = auto_texture_name(layout_path, tile);
        if (source.path.empty()) return source;
        source.kind = TextureSource::Kind::kFile;
        source.optional = true;
        return source;
    }
    return source;
}

TextureSource mesh_under_texture(const TextureSource& material, const UnderOption& under,
                                 int tile) {
    if (under.mode != UnderOption::Mode::kAuto) return layout_under_texture("", under, tile);
    TextureSource source = material;
    source.keep_alpha = under.keep_alpha;
    if (source.kind != TextureSource::Kind::kFile || tile <= 0) return source;
    // The tile's own file: its number where the name marks the tile, in the name's last
    // component only.
    const std::size_t start = last_component_start(source.path);
    for (const std::string_view mark : {std::string_view("<UDIM>"), std::string_view("1001")}) {
        const std::size_t at = source.path.rfind(mark);
        if (at != std::string::npos && at >= start) {
            source.path.replace(at, mark.size(), std::to_string(tile));
            break;
        }
    }
    return source;
}

}  // namespace ostrel
