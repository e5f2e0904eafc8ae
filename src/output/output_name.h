// The PNG name derived from a layout file's name.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The layout path with its first ".dds.csv" replaced by ".dds.png" and everything after that
// occurrence dropped: "wing.dds.csv.bak" gives "wing.dds.png", "old.dds.csv/wing.dds.csv" gives
// "old.dds.png". Paths of any length work. A path without ".dds.csv" gets ".png" appended, so
// that the input itself is never the output. May throw std::bad_alloc.
std::string derived_output_name(std::string_view layout_path);

}  // namespace ostrel
