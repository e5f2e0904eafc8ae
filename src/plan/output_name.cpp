// Output naming: the last ".dds.csv" of the layout path becomes ".dds.png"; names made safe to
// print by escaping control characters.
#include "plan/output_name.h"

#include "platform/platform.h"
#include "read/input_format.h"

namespace ostrel {

std::string derived_output_name(std::string_view layout_path, std::string_view image_suffix) {
    // ".png" or ".svg" after a name without the layout suffix.
    return replace_input_ending(layout_path, image_suffix, image_suffix.substr(4));
}

std::string derived_tile_name(std::string_view layout_path, std::string_view image_suffix,
                              int number) {
    std::string tile(1, '.');
    tile += std::to_string(number);
    std::string suffix = tile;
    suffix += image_suffix;
    tile += image_suffix.substr(4);
    return replace_input_ending(layout_path, suffix, tile);
}

std::string numbered_output_name(std::string_view name, int number) {
    const std::size_t start = last_component_start(name);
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
