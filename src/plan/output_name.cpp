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

NameFamily derived_tile_family(std::string_view layout_path, std::string_view image_suffix) {
    // The number goes where the input's name ending was, and what followed it stays after the
    // image suffix; a name without the ending gets the number and ".png" appended.
    std::string_view before;
    std::string_view after;
    if (!split_input_ending(layout_path, &before, &after)) {
        return {std::string(layout_path), std::string(image_suffix.substr(4))};
    }
    return {std::string(before), std::string(image_suffix) + std::string(after)};
}

std::string derived_tile_name(std::string_view layout_path, std::string_view image_suffix,
                              int number) {
    return derived_tile_family(layout_path, image_suffix).member(number);
}

NameFamily numbered_output_family(std::string_view name) {
    const std::size_t start = last_component_start(name);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= start) return {std::string(name), ""};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string numbered_output_name(std::string_view name, int number) {
    return numbered_output_family(name).member(number);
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
