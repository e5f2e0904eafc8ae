// Output naming: the last ".dds.csv" of the layout path becomes ".dds.png", what follows stays;
// and names made printable.
#include "plan/output_name.h"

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
    // These make paths far longer than the other rows: 600 + 8 = 608 bytes with the suffix, and
    // 3608 once the tail follows it.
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
    // The message cuts the path to 80 bytes so that a failing long row stays readable. The size is
    // still needed: the 503 and 504 rows both start with 80 x's and differ only in length, 511
    // against 512 bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(derived_output_name(c.path), c.expected)
            << '"' << c.path.substr(0, 80) << "\" (" << c.path.size() << " bytes)";
    }
}

// A view that is not NUL-terminated ends where the view ends.
TEST(DerivedOutputName, StopsAtTheEndOfTheView) {
    const std::string text = "wing.dds.csv and more";
    // Ten bytes hold "wing.dds.c", which lacks the full suffix, so ".png" is appended. Code that
    // read on past the view would find ".dds.csv" here and return another name. Twelve bytes end
    // exactly after the suffix, so it is replaced and " and more" must not show up.
    EXPECT_EQ(derived_output_name(std::string_view(text).substr(0, 10)), "wing.dds.c.png");
    EXPECT_EQ(derived_output_name(std::string_view(text).substr(0, 12)), "wing.dds.png");
}

TEST(TileNames, DerivedAndNamed) {
    EXPECT_EQ(derived_output_name("wing.dds.csv", ".dds.svg"), "wing.dds.svg");
    // Without ".dds.csv" in the path only the last extension of the given suffix is appended,
    // ".svg" and not ".dds.svg".
    EXPECT_EQ(derived_output_name("wing.csv", ".dds.svg"), "wing.csv.svg");
    struct Derived {
        const char* layout;
        const char* suffix;
        const char* name;
    };
    // The tile number goes in front of the new suffix, not at the end of the name, so a tail such
    // as ".bak" still comes last.
    const Derived derived[] = {
        {"wing.dds.csv", ".dds.png", "wing.1001.dds.png"},
        {"wing.dds.csv.bak", ".dds.png", "wing.1001.dds.png.bak"},
        {"old.dds.csv.d/wing.dds.csv", ".dds.png", "old.dds.csv.d/wing.1001.dds.png"},
        {"wing.dds.csv", ".dds.svg", "wing.1001.dds.svg"},
    };
    for (const Derived& c : derived) {
        EXPECT_EQ(derived_tile_name(c.layout, c.suffix, 1001), c.name) << c.layout;
    }
    EXPECT_EQ(derived_tile_name("wing.dds.csv", ".dds.png", 1999), "wing.1999.dds.png");
    struct Named {
        const char* name;
        const char* numbered;
    };
    // The number goes before the last dot of the final path component. A dot in a directory does
    // not count, as in "a.b/out", nor does one that starts the component, as in "dir/.png"; in
    // both the number goes at the end.
    const Named named[] = {
        {"out.png", "out.1001.png"},     {"out", "out.1001"},
        {"a.b/out", "a.b/out.1001"},     {".png", ".png.1001"},
        {"dir/.png", "dir/.png.1001"},   {"x.tar.gz", "x.tar.1001.gz"},
        {"out.", "out.1001."},           {"a/b.c/d.e", "a/b.c/d.1001.e"},
        {"", ".1001"},
    };
    for (const Named& c : named) {
        EXPECT_EQ(numbered_output_name(c.name, 1001), c.numbered) << c.name;
    }
}

TEST(Printable, EscapesControlCharactersOnly) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
    // stop after "a". The 0x1f row marks the boundary: 0x1f is escaped, while 0x20, a space,
    // stays.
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
    // The message streams the expected text, not the raw name, so it puts no control bytes such as
    // 0x1b into the test log.
    for (const Case& c : cases) EXPECT_EQ(printable(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace ostrel
