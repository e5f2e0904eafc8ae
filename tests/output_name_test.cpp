// Output naming: the last ".dds.csv" of the layout path becomes ".dds.png", what follows stays;
// and names made printable.
#include "output/output_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ostrel {
namespace {

TEST(DerivedOutputName, Table) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const std::string long_stem(600, 'd');
    const std::string long_tail(3000, 't');
    const Case cases[] = {
        {"wing.dds.csv", "wing.dds.png"},
        {"wing.dds.csv.bak", "wing.dds.png.bak"},
        {"wing.dds.csv~", "wing.dds.png~"},
        {"wing.dds.csvfoo", "wing.dds.pngfoo"},
        {"old.dds.csv/wing.dds.csv", "old.dds.csv/wing.dds.png"},
        {"old.dds.csv.d/wing.dds.csv", "old.dds.csv.d/wing.dds.png"},
        {"old.dds.csv/notes", "old.dds.png/notes"},
        {"a.dds.csv.b.dds.csv.c", "a.dds.csv.b.dds.png.c"},
        {"models/wing.dds.csv", "models/wing.dds.png"},
        {"a.dds.dds.csv", "a.dds.dds.png"},
        {".dds.csv", ".dds.png"},
        {"-wing.dds.csv", "-wing.dds.png"},
        {"wing with spaces.dds.csv", "wing with spaces.dds.png"},
        {"caf\xC3\xA9.dds.csv", "caf\xC3\xA9.dds.png"},
        // Case-sensitive; without the suffix ".png" is appended, so the input is never the
        // output.
        {"wing.DDS.CSV", "wing.DDS.CSV.png"},
        {"wing.dds.cs", "wing.dds.cs.png"},
        {"wing.csv", "wing.csv.png"},
        {"", ".png"},
        // Any length.
        {long_stem + ".dds.csv", long_stem + ".dds.png"},
        {long_stem + ".dds.csv" + long_tail, long_stem + ".dds.png" + long_tail},
        {long_stem + long_tail, long_stem + long_tail + ".png"},
        {std::string(503, 'x') + ".dds.csv", std::string(503, 'x') + ".dds.png"},
        {std::string(504, 'x') + ".dds.csv", std::string(504, 'x') + ".dds.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(derived_output_name(c.path), c.expected)
            << '"' << c.path.substr(0, 80) << "\" (" << c.path.size() << " bytes)";
    }
}

// A view that is not NUL-terminated ends where the view ends.
TEST(DerivedOutputName, StopsAtTheEndOfTheView) {
    const std::string text = "wing.dds.csv and more";
    EXPECT_EQ(derived_output_name(std::string_view(text).substr(0, 10)), "wing.dds.c.png");
    EXPECT_EQ(derived_output_name(std::string_view(text).substr(0, 12)), "wing.dds.png");
}

TEST(Printable, EscapesControlCharactersOnly) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"wing.dds.csv", "wing.dds.csv"},
        {"a\nb.dds.csv", "a\\nb.dds.csv"},
        {"\r\t", "\\r\\t"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[31m", "\\x1b[31m"},
        {"\x7f", "\\x7f"},
        {"\x1f \x20", "\\x1f  "},
        {"caf\xC3\xA9 \\ \"q\"", "caf\xC3\xA9 \\ \"q\""},  // UTF-8, backslashes and quotes stay
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace ostrel
