// Output naming: the last ".dds.csv" of the layout path becomes ".dds.png"; names made safe to
// print by escaping control characters.
#include "output/output_name.h"

namespace ostrel {

namespace {

// Builds and cleans up names by string work alone, without looking at the file system. The derived
// names share one helper, which swaps the layout suffix or, where there is none, appends a shorter
// ending. Numbering a given output path is separate, since there the number goes before whatever
// extension the path has. Escaping for messages stands apart from both: its result is for display,
// not for opening a file.
constexpr std::string_view kLayoutSuffix = ".dds.csv";

// The layout path with its last ".dds.csv" replaced by `replacement`, what follows kept.
std::string replace_layout_suffix(std::string_view layout_path, std::string_view replacement,
                                  std::string_view fallback) {
    const std::size_t at = layout_path.rfind(kLayoutSuffix);
    if (at == std::string_view::npos) return std::string(layout_path) + std::string(fallback);
    std::string name(layout_path.substr(0, at));
    name += replacement;
    name += layout_path.substr(at + kLayoutSuffix.size());
    return name;
}

}  // namespace

std::string derived_output_name(std::string_view layout_path, std::string_view image_suffix) {
    // ".png" or ".svg" after a name without the layout suffix.
    return replace_layout_suffix(layout_path, image_suffix, image_suffix.substr(4));
}

std::string derived_tile_name(std::string_view layout_path, std::string_view image_suffix,
                              int number) {
    // With ".dds.png" and 1001, suffix becomes ".1001.dds.png" and tile ".1001.png":
    // "wing.dds.csv" gives "wing.1001.dds.png", while plain "wing" gives "wing.1001.png".
    std::string tile(1, '.');
    tile += std::to_string(number);
    std::string suffix = tile;
    suffix += image_suffix;
    tile += image_suffix.substr(4);
    return replace_layout_suffix(layout_path, suffix, tile);
}

std::string numbered_output_name(std::string_view name, int number) {
    std::size_t component = name.rfind('/');
#ifdef _WIN32
    const std::size_t backslash = name.rfind('\\');
    if (backslash != std::string_view::npos &&
        (component == std::string_view::npos || backslash > component)) {
        component = backslash;
    }
#endif
    const std::size_t start = component == std::string_view::npos ? 0 : component + 1;
    // This dot may lie in a folder's name or open the file name, and is then no extension:
    // "a.b/out" gives "a.b/out.7" and ".cfg" gives ".cfg.7", but "out.png" gives "out.7.png".
    const std::size_t dot = name.rfind('.');
    std::string numbered(name.substr(0, dot == std::string_view::npos || dot <= start
                                             ? name.size() : dot));
    numbered += '.';
    numbered += std::to_string(number);
    if (dot != std::string_view::npos && dot > start) numbered += name.substr(dot);
    return numbered;
}

std::string printable(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative, and so be taken for
        // control characters and index the digit table below its start.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += "0123456789abcdef"[byte >> 4];
            shown += "0123456789abcdef"[byte & 0xF];
        }
    }
    return shown;
}

}  // namespace ostrel
