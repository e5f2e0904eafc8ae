// Command-line parsing: a help and a version pass over every argument, then one option pass
// driven by the option table.
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/option_table.h"
#include "plan/output_name.h"
#include "read/input_format.h"

namespace ostrel {
namespace {

bool is_exactly(int argc, const char* const* argv, std::initializer_list<const char*> words) {
    for (int i = 1; i < argc; ++i) {
        for (const char* word : words) {
            if (std::strcmp(argv[i], word) == 0) return true;
        }
    }
    return false;
}

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

bool is_help_request(int argc, const char* const* argv) {
    return is_exactly(argc, argv, {"-h", "--help"});
}

bool is_version_request(int argc, const char* const* argv) {
    return is_exactly(argc, argv, {"--version"});
}

int processors() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(std::min(count, 1024u));
}

unsigned analysis_threads(int workers) {
    return static_cast<unsigned>(std::max(1, processors() / std::max(workers, 1)));
}

namespace {

// The words a user may have meant: every option, and the requests answered before the pass.
std::vector<std::string> known_words() {
    std::vector<std::string> words = {"-h", "--help"};
    for (const OptionSpec& option : option_table()) words.emplace_back(option.word);
    return words;
}

// Whether a and b differ by one inserted, removed or replaced character.
bool one_edit_apart(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (a.size() == b.size()) return a.substr(i + (i < a.size() ? 1 : 0)) ==
                                      b.substr(i + (i < b.size() ? 1 : 0)) && a != b;
    return a.substr(i) == b.substr(i + 1);
}

// What an argument that begins with "-" and is no option may have meant, or "": a known word
// one edit away (when exactly one is), an option glued to its value ("-ss4"), or a single dash
// too many ("--size"). A word one edit away wins over a shorter option glued to a value
// ("-overlay" is -overlap, not -o verlay).
std::string suggestion(const char* arg) {
    const std::string_view word(arg);
    std::string near;
    int close = 0;
    for (const std::string& known : known_words()) {
        if (one_edit_apart(word, known)) {
            near = known;
            ++close;
        }
    }
    const OptionSpec* glued = nullptr;
    for (const OptionSpec& option : option_table()) {
        const std::string_view known(option.word);
        if (option.value == nullptr || word.size() <= known.size() ||
            word.substr(0, known.size()) != known) {
            continue;
        }
        if (glued == nullptr || known.size() > std::strlen(glued->word)) glued = &option;
    }
    if (close == 1 && (glued == nullptr || near.size() > std::strlen(glued->word))) return near;
    if (glued != nullptr) {
        return std::string(glued->word) + " " + std::string(word.substr(std::strlen(glued->word)));
    }
    if (word.size() > 2 && word.substr(0, 2) == "--") {
        const std::string single(word.substr(1));
        if (find_option(single.c_str()) != nullptr) return single;
    }
    return close == 1 ? near : "";
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    line.jobs = processors();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (const OptionSpec* option = find_option(arg)) {
            if (option->value == nullptr) {
                if (option->read != nullptr) option->read(arg, nullptr, &line);
            } else if (i + 1 < argc) {
                option->read(arg, argv[i + 1], &line);
                ++i;
            } else {
                line.errors.push_back(printable(arg) + ": missing value (ostrel_wireframe -h " +
                                      "lists the options)\n");
            }
            continue;
        }
        if (is_input_name(arg) || std::strcmp(arg, "-") == 0) {
            line.paths.push_back(arg);
            line.named_anything = true;
        } else if (arg[0] == '-') {
            const std::string meant = suggestion(arg);
            line.errors.push_back(printable(arg) + ": unknown option (" +
                                  (meant.empty() ? std::string("ostrel_wireframe -h lists them")
                                                 : "did you mean " + printable(meant) + "?") +
                                  ")\n");
        } else {
            line.named_anything = true;
            ++line.refused_arguments;
            line.complaints.push_back(printable(arg) + ": " + not_an_input_message() + "\n");
        }
    }
    return line;
}

void parse_hex_color(std::uint32_t* color, const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p)) ++p;
    if (*p == '#') ++p;  // "#RRGGBB"; before it was read, a "#" converted nothing
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    bool converted = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        converted = true;  // "0x" with no digit after it reads as 0
        p += 2;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; std::isxdigit(*p); ++p) {
        converted = true;
        if (overflow) continue;
        magnitude = magnitude * 16 + static_cast<std::uint64_t>(hex_digit_value(*p));
        overflow = magnitude > 0xFFFFFFFFu;
    }
    std::uint32_t value = 0xFFFFFF;
    if (converted) {
        // As a 32-bit strtoul: too many bits give the maximum, whatever the sign.
        value = overflow ? 0xFFFFFFFFu : static_cast<std::uint32_t>(magnitude);
        if (negative && !overflow) value = 0u - value;
    }
    *color = value & 0xFFFFFFu;
}

int lenient_atoi(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace ostrel
