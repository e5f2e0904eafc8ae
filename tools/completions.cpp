// The bash, zsh and fish completions: one pass over the option table per shell, each option
// completed by its value's kind; file names filtered by case-insensitive patterns spelled out
// letter by letter ([oO][bB][jJ]), which every shell's globbing reads alike.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "docs.h"

namespace ostrel {
namespace {

constexpr std::string_view kMeshExtensions[] = {"obj", "fbx", "gltf", "glb", "dae", "ply"};
constexpr std::string_view kImageExtensions[] = {"dds", "png", "jpg", "jpeg", "tga", "bmp"};
constexpr FileNames kFileNames = {".dds.csv", kMeshExtensions, kImageExtensions};

constexpr std::string_view kHeader =
    " completion for ostrel_wireframe, written by ostrel_docs from the tool's option table\n"
    "# (src/cli/option_table.cpp): edit the table, not this file.\n";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char other_case(char c) { return static_cast<char>(c ^ 0x20); }

// A name ending matched in any case: "obj" as "[oO][bB][jJ]".
std::string any_case_glob(std::string_view text) {
    std::string glob;
    for (const char c : text) {
        if (is_ascii_letter(c)) {
            glob += '[';
            glob += c;
            glob += other_case(c);
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

// Text matched literally by a glob: the pattern characters behind a backslash.
std::string literal_glob(std::string_view text) {
    std::string glob;
    for (const char c : text) {
        if (std::strchr("*?[]\\|()@!+#~^<>", c) != nullptr) glob += '\\';
        glob += c;
    }
    return glob;
}

// Text matched literally by a regular expression.
std::string literal_regex(std::string_view text) {
    std::string regex;
    for (const char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) regex += '\\';
        regex += c;
    }
    return regex;
}

// text inside single quotes, for bash and zsh: a quote as '\''.
std::string single_quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// text inside single quotes for fish, which escapes a quote and a backslash there.
std::string fish_quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The globs, one per name ending, for names that end in one of the extensions in any case.
std::string extension_globs(std::span<const std::string_view> extensions,
                            std::string_view separator) {
    std::string globs;
    for (const std::string_view extension : extensions) {
        if (!globs.empty()) globs += separator;
        globs += concat({"*.", any_case_glob(extension)});
    }
    return globs;
}

// The ordinary arguments' names as glob alternatives: layouts, then meshes.
std::string input_globs(const FileNames& names, std::string_view separator) {
    return concat({"*", literal_glob(names.layout_infix), "*", separator,
                   extension_globs(names.mesh_extensions, separator)});
}

// A regular expression for names that end in "." and one of the extensions, in any case.
std::string extension_regex(std::span<const std::string_view> extensions) {
    std::string regex = "(?i:\\.(?:";
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) regex += '|';
        regex += literal_regex(extensions[i]);
    }
    return regex + "))$";
}

// The words the table lists for the option's value, blank-separated.
std::string_view value_words(const OptionSpec& option) {
    return option.completions != nullptr ? option.completions : "";
}

// --- bash --------------------------------------------------------------------------------

// The case arm that completes the value of one option, or "" for an option without one.
std::string bash_value_arm(const OptionSpec& option, const FileNames& names) {
    const std::string pattern = concat({"        ", single_quoted(option.word), ")\n"});
    switch (value_kind(option)) {
    case ValueKind::kNone:
        return "";
    case ValueKind::kWords:
        return concat({pattern, "            COMPREPLY=($(compgen -W ",
                       single_quoted(value_words(option)), " -- \"$cur\"))\n",
                       "            return\n            ;;\n"});
    case ValueKind::kFile:
        return concat({pattern, "            _filedir\n            return\n            ;;\n"});
    case ValueKind::kImage:
        return concat({pattern, "            _ostrel_wireframe_files ",
                       single_quoted(concat(
                           {"@(", extension_globs(names.image_extensions, "|"), ")"})),
                       "\n            return\n            ;;\n"});
    case ValueKind::kText:
        break;
    }
    // Any text: nothing to offer, and no file names either.
    return concat({pattern, "            return\n            ;;\n"});
}

// --- zsh ---------------------------------------------------------------------------------

// An _arguments explanation: the brackets, colons and backslashes it would read escaped.
std::string zsh_explanation(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The _arguments action for an option's value, after "message:".
std::string zsh_value_action(const OptionSpec& option, const FileNames& names) {
    switch (value_kind(option)) {
    case ValueKind::kNone:
        return "";
    case ValueKind::kWords:
        return concat({"(", value_words(option), ")"});
    case ValueKind::kFile:
        return "_files";
    case ValueKind::kImage:
        return concat({"_files -g \"(", extension_globs(names.image_extensions, "|"), ")\""});
    case ValueKind::kText:
        break;
    }
    return " ";  // the message alone: any text
}

// One _arguments entry: repeatable ("*"), as the option pass reads an option again and again.
std::string zsh_option_entry(const OptionSpec& option, const FileNames& names) {
    std::string entry = concat({"*", option.word, "[", zsh_explanation(option.help), "]"});
    if (option.value != nullptr) {
        entry += concat(
            {":", zsh_explanation(option.value), ":", zsh_value_action(option, names)});
    }
    return single_quoted(entry);
}

// --- fish --------------------------------------------------------------------------------

// The complete flag that names the option: -l for "--word", -o for "-word" (old style, whole
// words after one hyphen).
std::string fish_option_flag(std::string_view word) {
    if (word.starts_with("--")) return concat({"-l ", word.substr(2)});
    return concat({"-o ", word.substr(1)});
}

std::string fish_value_flags(const OptionSpec& option, const FileNames& names) {
    switch (value_kind(option)) {
    case ValueKind::kNone:
        return "";
    case ValueKind::kWords:
        return concat({" -x -a ", fish_quoted(value_words(option))});
    case ValueKind::kFile:
        return " -r -F";
    case ValueKind::kImage:
        return concat({" -x -a ", fish_quoted(concat({"(__ostrel_wireframe_files ",
                                                      fish_quoted(extension_regex(
                                                          names.image_extensions)),
                                                      ")"}))});
    case ValueKind::kText:
        break;
    }
    return " -x";  // a value is needed, and nothing is offered for it
}

}  // namespace

ValueKind value_kind(const OptionSpec& option) {
    if (option.value == nullptr) return ValueKind::kNone;
    if (option.completions != nullptr) return ValueKind::kWords;
    if (std::strcmp(option.value, "file") == 0) return ValueKind::kFile;
    if (std::strcmp(option.value, "image") == 0) return ValueKind::kImage;
    return ValueKind::kText;
}

const FileNames& tool_file_names() { return kFileNames; }

bool check_completable(std::span<const OptionSpec> options, std::string* err) {
    const auto made_of = [](std::string_view text, const char* punctuation) {
        for (const char c : text) {
            const bool digit = c >= '0' && c <= '9';
            if (!digit && !is_ascii_letter(c) && std::strchr(punctuation, c) == nullptr) {
                return false;
            }
        }
        return !text.empty();
    };
    for (const OptionSpec& option : options) {
        std::string_view word = option.word;
        word.remove_prefix(word.starts_with("--") ? 2 : word.starts_with('-') ? 1 : 0);
        if (word.size() == std::strlen(option.word) || word.starts_with('-') ||
            !made_of(word, "-")) {
            *err = std::string("option word \"") + option.word + "\" is not -word or --word";
            return false;
        }
        std::string_view words = value_words(option);
        while (!words.empty()) {
            const std::size_t end = std::min(words.find(' '), words.size());
            if (end > 0 && !made_of(words.substr(0, end), "._+-")) {
                *err = std::string("value \"") + std::string(words.substr(0, end)) + "\" of " +
                       option.word + " has characters a shell would read";
                return false;
            }
            words.remove_prefix(std::min(end + 1, words.size()));
        }
    }
    return true;
}

std::string bash_completion(std::span<const OptionSpec> options, const FileNames& names) {
    std::string script = concat({"# bash", kHeader});
    script +=
        "\n"
        "# Adds to COMPREPLY the folders, and the files whose names match the extended glob $1,\n"
        "# that complete the current word.\n"
        "_ostrel_wireframe_files()\n"
        "{\n"
        "    local quoted\n"
        "    local -a found\n"
        "    _quote_readline_by_ref \"$cur\" quoted\n"
        "    mapfile -t found < <(compgen -f -X \"!$1\" -o plusdirs -- \"$quoted\")\n"
        "    if ((${#found[@]})); then\n"
        "        compopt -o filenames 2>/dev/null\n"
        "        COMPREPLY+=(\"${found[@]}\")\n"
        "    fi\n"
        "}\n"
        "\n"
        "_ostrel_wireframe()\n"
        "{\n"
        "    local cur prev words cword\n"
        "    _init_completion || return\n"
        "\n"
        "    case $prev in\n";
    for (const OptionSpec& option : options) script += bash_value_arm(option, names);
    std::string words;
    for (const OptionSpec& option : options) {
        if (!words.empty()) words += ' ';
        words += option.word;
    }
    script += concat({"    esac\n"
                      "\n"
                      "    if [[ $cur == -* ]]; then\n"
                      "        COMPREPLY=($(compgen -W ",
                      single_quoted(words),
                      " -- \"$cur\"))\n"
                      "        return\n"
                      "    fi\n"
                      "    _ostrel_wireframe_files ",
                      single_quoted(concat({"@(", input_globs(names, "|"), ")"})),
                      "\n"
                      "} &&\n"
                      "    complete -F _ostrel_wireframe ostrel_wireframe\n"});
    return script;
}

std::string zsh_completion(std::span<const OptionSpec> options, const FileNames& names) {
    std::string script = concat({"#compdef ostrel_wireframe\n# zsh", kHeader, "\n"});
    script += "_arguments";
    for (const OptionSpec& option : options) {
        script += concat({" \\\n  ", zsh_option_entry(option, names)});
    }
    script += concat({" \\\n  ",
                      single_quoted(concat(
                          {"*:layout or mesh:_files -g \"(", input_globs(names, "|"), ")\""})),
                      "\n"});
    return script;
}

std::string fish_completion(std::span<const OptionSpec> options, const FileNames& names) {
    std::string script = concat({"# fish", kHeader});
    script +=
        "\n"
        "# The folders, and the files whose names match the regular expression $argv[1], that\n"
        "# complete the current word: the file names fish itself would offer, filtered.\n"
        "function __ostrel_wireframe_files\n"
        "    set -l token (commandline -ct)\n"
        "    # A command without completions of its own gets fish's file names; string match\n"
        "    # prints what its expression matched, here the whole name.\n"
        "    complete -C\"__ostrel_wireframe_any_file $token\" | string replace -r '\\t.*' '' |\n"
        "        string match -r -- \".*(?:/\\$|$argv[1]).*\"\n"
        "end\n"
        "\n"
        "complete -c ostrel_wireframe -f -a ";
    // Layouts contain their infix anywhere; meshes end in their extension.
    const std::string inputs = concat(
        {literal_regex(names.layout_infix), "|", extension_regex(names.mesh_extensions)});
    script += concat(
        {fish_quoted(concat({"(__ostrel_wireframe_files ", fish_quoted(inputs), ")"})), "\n"});
    for (const OptionSpec& option : options) {
        script += concat({"complete -c ostrel_wireframe ", fish_option_flag(option.word),
                          fish_value_flags(option, names), " -d ", fish_quoted(option.help),
                          "\n"});
    }
    return script;
}

}  // namespace ostrel
