// The PNG name derived from a layout file's name, and names as the tool prints them.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The layout path with its last ".dds.csv" replaced by ".dds.png" and what follows kept:
// "wing.dds.csv" gives "wing.dds.png", "wing.dds.csv.bak" gives "wing.dds.png.bak", and
// "old.dds.csv.d/wing.dds.csv" gives "old.dds.csv.d/wing.dds.png". Paths of any length work. A
// path without ".dds.csv" gets ".png" appended, so that the input itself is never the output.
// image_suffix replaces ".dds.png" (".dds.svg" for SVG documents). May throw std::bad_alloc.
std::string derived_output_name(std::string_view layout_path,
                                std::string_view image_suffix = ".dds.png");

// The names of a family of images (the UDIM tiles or the parts of one input): prefix, ".", the
// number or the part's name, suffix.
struct NameFamily {
    std::string prefix;
    std::string suffix;

    std::string member(int number) const { return member(std::to_string(number)); }
    std::string member(std::string_view middle) const {
        std::string name = prefix;
        name += '.';
        name += middle;
        name += suffix;
        return name;
    }
};

// The family of derived_tile_name and of numbered_output_name.
NameFamily derived_tile_family(std::string_view layout_path, std::string_view image_suffix);
NameFamily numbered_output_family(std::string_view name);

// The derived name of UDIM tile `number`: as derived_output_name, with ".<number>" before the
// image suffix: "wing.dds.csv" gives "wing.1001.dds.png", "wing.dds.csv.bak" gives
// "wing.1001.dds.png.bak".
std::string derived_tile_name(std::string_view layout_path, std::string_view image_suffix,
                              int number);

// An -o name for UDIM tile `number`: ".<number>" goes before the last "." of the name's last
// component (components are separated by "/", and "\" on Windows), a "." in its first place
// not counting; a last component with no other "." gets ".<number>" appended: "out.png" gives
// "out.1001.png", "a.b/out" gives "a.b/out.1001", ".png" gives ".png.1001".
std::string numbered_output_name(std::string_view name, int number);

// A name as every line the tool prints shows it, so that no name can break a line or forge
// another one: control characters escaped as \n, \r, \t or \xNN (two lower-case hex digits),
// C1 control bytes outside UTF-8 characters as \xNN, and the characters U+0080 to U+009F
// (U+0085 among them), U+2028 and U+2029 as \uNNNN. Every other byte, UTF-8 included, is kept.
std::string printable(std::string_view name);

}  // namespace ostrel
