// Output naming: the last ".dds.csv" of the layout path becomes ".dds.png"; names made safe to
// print by escaping control characters.
#include "output/output_name.h"

namespace ostrel {

std::string derived_output_name(std::string_view layout_path) {
    constexpr std::string_view kLayoutSuffix = ".dds.csv";
    constexpr std::string_view kImageSuffix = ".dds.png";
    const std::size_t at = layout_path.rfind(kLayoutSuffix);
    if (at == std::string_view::npos) return std::string(layout_path) + ".png";
    std::string name(layout_path.substr(0, at));
    name += kImageSuffix;
    name += layout_path.substr(at + kLayoutSuffix.size());
    return name;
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
