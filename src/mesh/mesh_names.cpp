// Part names made safe for file names and distinct without regard to case (first free numeric
// suffix).
#include "mesh/mesh_names.h"

#include <set>
#include <string>
#include <utility>

#include "mesh/mesh_reader.h"

namespace ostrel {
namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lower_ascii(c);
    return lower;
}

bool is_safe_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
}

// The length of the UTF-8 sequence that starts with lead and continues at rest, 1 for a byte
// that starts none (so that a stray byte is one character).
std::size_t utf8_length(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (length > rest.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

}  // namespace

std::string safe_part_name(std::string_view name, std::size_t index, std::string_view fallback) {
    if (name.empty()) return std::string(fallback) + std::to_string(index);
    std::string safe;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (is_safe_char(c)) {
            safe += static_cast<char>(c);
            ++i;
        } else {
            safe += '_';
            i += utf8_length(name.substr(i));
        }
    }
    return safe;
}

std::vector<std::string> distinct_part_names(const std::vector<std::string>& safe_names) {
    std::set<std::string> given;  // every name of the list, lowered
    for (const std::string& name : safe_names) given.insert(lower_ascii(name));
    std::set<std::string> taken;  // every result so far, lowered
    std::vector<std::string> distinct;
    distinct.reserve(safe_names.size());
    for (const std::string& name : safe_names) {
        std::string chosen = name;
        if (taken.count(lower_ascii(name)) != 0) {
            for (std::size_t suffix = 2;; ++suffix) {
                chosen = name + "-" + std::to_string(suffix);
                const std::string lower = lower_ascii(chosen);
                if (taken.count(lower) == 0 && given.count(lower) == 0) break;
            }
        }
        taken.insert(lower_ascii(chosen));
        distinct.push_back(std::move(chosen));
    }
    return distinct;
}

}  // namespace ostrel
