// The PNG name derived from a layout file's name, and names as the tool prints them.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The layout path with its last ".dds.csv" replaced by ".dds.png" and what follows kept:
// "wing.dds.csv" gives "wing.dds.png", "wing.dds.csv.bak" gives "wing.dds.png.bak", and
// "old.dds.csv.d/wing.dds.csv" gives "old.dds.csv.d/wing.dds.png". Paths of any length work. A
// path without ".dds.csv" gets ".png" appended, so that the input itself is never the output.
// May throw std::bad_alloc.
std::string derived_output_name(std::string_view layout_path);

// A name as every line the tool prints shows it: control characters escaped as \n, \r, \t or
// \xNN (two lower-case hex digits), so that no name can break a line or forge another one.
// Every other byte, UTF-8 included, is kept.
std::string printable(std::string_view name);

}  // namespace ostrel
