// Output naming: the first ".dds.csv" of the layout path becomes ".dds.png", the rest is dropped.
#include "output/output_name.h"

namespace ostrel {

std::string derived_output_name(std::string_view layout_path) {
    constexpr std::string_view kLayoutSuffix = ".dds.csv";
    constexpr std::string_view kImageSuffix = ".dds.png";
    const std::size_t at = layout_path.find(kLayoutSuffix);
    if (at == std::string_view::npos) return std::string(layout_path) + ".png";
    std::string name(layout_path.substr(0, at));
    name += kImageSuffix;
    return name;
}

}  // namespace ostrel
