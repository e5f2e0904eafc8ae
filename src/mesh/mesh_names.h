// The names a mesh file's parts give their images.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A part's name made safe for a file name: every character other than an ASCII letter, a digit,
// '.', '_' or '-' becomes one '_' (a UTF-8 sequence counts as one character, a stray byte as
// one); an empty name becomes fallback followed by index ("material0", "material1", ...).
std::string safe_part_name(std::string_view name, std::size_t index,
                           std::string_view fallback = "material");

// Makes the safe names of one file's parts distinct, in order: a name equal to an earlier one
// when compared without regard to ASCII case gets "-2", "-3", ... (the first suffix that
// collides with neither an earlier result nor any name of the list), so that "Hull", "hull"
// give "Hull", "hull-2" on every file system.
std::vector<std::string> distinct_part_names(const std::vector<std::string>& safe_names);

}  // namespace ostrel
