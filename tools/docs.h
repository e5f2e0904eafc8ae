// The manual page and the bash, zsh and fish completions, written from the option table: every
// option word, value name, description and value list comes from there, so that the help, the
// manual and the shells never drift apart.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "cli/option_table.h"

namespace ostrel {

// The parts, one after another. (Text is built this way rather than by "literal" + string,
// on which GCC 12 warns falsely under -Wrestrict.)
inline std::string concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text += part;
    return text;
}

// What a shell may offer for an option's value.
enum class ValueKind {
    kNone,   // the option takes no value
    kWords,  // the words the table lists (OptionSpec::completions)
    kFile,   // any file
    kImage,  // an image file, as the texture reader takes (DDS, PNG, JPEG, TGA, BMP)
    kText,   // anything: nothing is offered
};

// The kind of the option's value. The table has no field for it yet: a value with a word list
// is kWords, one the help calls "file" kFile, one it calls "image" kImage, any other kText.
ValueKind value_kind(const OptionSpec& option);

// The names the shells offer for ordinary arguments and for values of kind kImage.
struct FileNames {
    // Layouts: names that contain this, compared as they are (".dds.csv").
    std::string_view layout_infix;
    // Meshes: names that end in "." and one of these, in any case.
    std::span<const std::string_view> mesh_extensions;
    // Images: names that end in "." and one of these, in any case.
    std::span<const std::string_view> image_extensions;
};

// The names the tool reads today and will read: layouts, the mesh formats, the texture formats.
const FileNames& tool_file_names();

// The hand-written parts of the manual page, each roff text with man(7) macros whose lines all
// end in a newline: the NAME line's text ("ostrel_wireframe \- ..."), then the bodies of the
// sections that bear these names.
struct ManualText {
    std::string_view name;
    std::string_view description;
    std::string_view input_formats;
    std::string_view output_names;
    std::string_view exit_status;
    std::string_view examples;
    std::string_view limits;
};

// The manual page, ostrel_wireframe(1): NAME, SYNOPSIS, DESCRIPTION, OPTIONS (each option of
// the table in its order: the word in bold, the value name in italics, the description and the
// default), INPUT FORMATS, OUTPUT NAMES, EXIT STATUS, EXAMPLES and LIMITS. version is the
// version line (its trailing newline dropped), date the page's date ("2026-12-16"). Table text
// is escaped for roff: backslashes, a leading dot or quote, leading hyphens as minus signs, and
// every non-ASCII character as \[uXXXX], so the page is plain ASCII.
std::string manual_page(std::span<const OptionSpec> options, const ManualText& text,
                        std::string_view version, std::string_view date);

// Whether every option word and every value word of the table can be written into the shells'
// scripts as it is: option words are a hyphen or two and then letters, digits and hyphens;
// value words letters, digits and "._+-". Otherwise false, with the word named in *err.
bool check_completable(std::span<const OptionSpec> options, std::string* err);

// The bash completion (for bash-completion, which loads it on demand): option words after a
// "-", each value as value_kind says, and otherwise the folders, layouts and meshes.
std::string bash_completion(std::span<const OptionSpec> options, const FileNames& names);

// The zsh completion (#compdef, for the function path), the same through _arguments.
std::string zsh_completion(std::span<const OptionSpec> options, const FileNames& names);

// The fish completion (for vendor_completions.d), the same through complete.
std::string fish_completion(std::span<const OptionSpec> options, const FileNames& names);

}  // namespace ostrel
