// The manual page in man(7) macros: the hand-written sections around an OPTIONS section laid
// out from the option table, with the table's UTF-8 text escaped to plain-ASCII roff.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "docs.h"

namespace ostrel {
namespace {

// The code point of the UTF-8 sequence at text[*at], advancing *at past it. A byte that begins
// no valid sequence reads as U+FFFD and is skipped alone, so that no text can make the page
// lose its way.
std::uint32_t next_code_point(std::string_view text, std::size_t* at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    int length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
    }
    if (length == 0 || text.size() - *at < static_cast<std::size_t>(length)) {
        ++*at;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(*at + i);
        if ((next & 0xC0) != 0x80) {
            ++*at;
            return 0xFFFD;
        }
        point = (point << 6) | (next & 0x3F);
    }
    *at += length;
    return point;
}

// Table text as roff input text. A backslash is printed by \e; hyphens that begin a word
// (an option, "-" for standard output) are minus signs, \-, so that they can be searched for and
// copied; a dot or quote that begins a line would be taken for a request, \& keeps it text;
// every non-ASCII character is named by its code point, \[uXXXX], which groff and mandoc both
// read whatever the page's encoding is taken to be.
std::string roff_text(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const bool line_start = out.empty() || out.back() == '\n';
        // "--version" is two minus signs: a hyphen right after one escaped is escaped too.
        const bool word_start = line_start || out.back() == ' ' || out.back() == '(' ||
                                out.ends_with("\\-");
        const std::uint32_t point = next_code_point(text, &at);
        if (point >= 0x80) {
            char name[16];
            std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(point));
            out += name;
        } else if (point == '\\') {
            out += "\\e";
        } else if (point == '-' && word_start) {
            out += "\\-";
        } else {
            if ((point == '.' || point == '\'') && line_start) out += "\\&";
            out += static_cast<char>(point);
        }
    }
    return out;
}

// Escaped roff text as input lines: a sentence begins a line, as roff expects (it then spaces
// sentences as it should), and a line longer than 80 bytes is broken at its last blank before
// that. A line that would begin with a dot or a quote gets \& first.
std::string roff_lines(std::string_view escaped) {
    constexpr std::size_t kWidth = 80;
    std::string out;
    std::size_t line_start = 0;
    const auto start_line = [&] {
        out += '\n';
        line_start = out.size();
    };
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == ' ' && i > 0 && escaped[i - 1] == '.' && i + 1 < escaped.size() &&
            escaped[i + 1] >= 'A' && escaped[i + 1] <= 'Z') {
            start_line();
            continue;
        }
        if (out.size() == line_start && (c == '.' || c == '\'')) out += "\\&";
        out += c;
        if (c == '\n') line_start = out.size();
        if (out.size() - line_start > kWidth) {
            const std::size_t blank = out.rfind(' ');
            if (blank != std::string::npos && blank > line_start) {
                const std::string rest = out.substr(blank + 1);
                out.resize(blank);
                start_line();
                if (rest.starts_with('.') || rest.starts_with('\'')) out += "\\&";
                out += rest;
            }
        }
    }
    return out;
}

// One argument of a macro line: roff text in double quotes, a double quote inside it as \(dq.
std::string macro_argument(std::string_view text) {
    std::string out = "\"";
    for (const char c : roff_text(text)) {
        if (c == '"') {
            out += "\\(dq";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// "[default: 1]" as a sentence of its own, "Default: 1."
std::string default_sentence(std::string_view default_help) {
    if (default_help.starts_with('[') && default_help.ends_with(']')) {
        default_help = default_help.substr(1, default_help.size() - 2);
    }
    std::string sentence(default_help);
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    }
    sentence += '.';
    return sentence;
}

// One option as a tagged paragraph: its usage in bold with the value name in italics, and a
// second usage line (.TQ) where the table gives one, then the description and the default.
std::string option_entry(const OptionSpec& option) {
    std::string entry = ".TP\n";
    if (option.value != nullptr) {
        entry += concat({".BI ", macro_argument(option.word), " ",
                         macro_argument(concat({" ", option.value})), "\n"});
    } else {
        entry += concat({".B ", macro_argument(option.word), "\n"});
    }
    if (option.more_usage != nullptr) {
        entry += concat({".TQ\n.B ", macro_argument(option.more_usage), "\n"});
    }
    const char* description = option.description != nullptr ? option.description : option.help;
    entry += concat({roff_lines(roff_text(description)), "\n"});
    if (option.default_help != nullptr) {
        entry += concat({roff_lines(roff_text(default_sentence(option.default_help))), "\n"});
    }
    return entry;
}

// A hand-written section: its heading and its text, which ends in a newline.
std::string section(std::string_view heading, std::string_view body) {
    std::string text = concat({".SH ", heading, "\n", body});
    if (!text.ends_with('\n')) text += '\n';
    return text;
}

}  // namespace

std::string manual_page(std::span<const OptionSpec> options, const ManualText& text,
                        std::string_view version, std::string_view date) {
    std::string page =
        ".\\\" The manual page of ostrel_wireframe, written by ostrel_docs: the options come\n"
        ".\\\" from src/cli/option_table.cpp, the other sections from tools/man/.\n";
    page += concat({".TH OSTREL_WIREFRAME 1 ", macro_argument(date), " ", macro_argument(version),
                    " ", macro_argument("User Commands"), "\n"});
    page += section("NAME", text.name);
    page += ".SH SYNOPSIS\n.B ostrel_wireframe\n.RI [ options ]\n.RI [ file \" ...]\"\n";
    page += section("DESCRIPTION", text.description);
    page += ".SH OPTIONS\n";
    for (const OptionSpec& option : options) page += option_entry(option);
    page += section("INPUT FORMATS", text.input_formats);
    page += section("OUTPUT NAMES", text.output_names);
    page += section("EXIT STATUS", text.exit_status);
    page += section("EXAMPLES", text.examples);
    page += section("LIMITS", text.limits);
    return page;
}

}  // namespace ostrel
