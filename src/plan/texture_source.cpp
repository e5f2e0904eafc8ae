// Resolving the texture under a layout's images: the explicit -under file, or the name that
// -under auto derives from the layout's.
#include "plan/texture_source.h"

#include <string_view>

#include "read/input_format.h"

namespace ostrel {

std::string auto_texture_name(const std::string& layout_path, int tile) {
    if (layout_path == "-") return "";
    const std::string ending = tile > 0 ? "." + std::to_string(tile) + ".dds" : ".dds";
    return replace_input_ending(layout_path, ending, ending);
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

}  // namespace ostrel
