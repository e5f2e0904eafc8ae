// Output naming: the last ".dds.csv" of the layout path becomes ".dds.png"; names made safe to
// print by escaping control characters.
#include "plan/output_name.h"

#include "platform/platform.h"
#include "read/input_format.h"

namespace ostrel {

std::string derived_output_name(std::string_view layout_path, std::string_view image_suffix) {
    // ".png" or ".svg" after a name without the layout suffix.
    return replace_input_ending(layout_path, image_suffix, image_suffix.substr(4));
}

NameFamily derived_tile_family(std::string_view layout_path, std::string_view image_suffix) {
    // The number goes where the input's name ending was, and what followed it stays after the
    // image suffix; a name without the ending gets the number and ".png" appended.
    std::string_view before;
    std::string_view after;
    if (!split_input_ending(layout_path, &before, &after)) {
        return {std::string(layout_path), std::string(image_suffix.substr(4))};
    }
    return {std::string(before), std::string(image_suffix) + std::string(after)};
}

std::string derived_tile_name(std::string_view layout_path, std::string_view image_suffix,
                              int number) {
    return derived_tile_family(layout_path, image_suffix).member(number);
}

NameFamily numbered_output_family(std::string_view name) {
    const std::size_t start = last_component_start(name);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= start) return {std::string(name), ""};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string numbered_output_name(std::string_view name, int number) {
    return numbered_output_family(name).member(number);
}

namespace {

void append_hex(std::string* shown, const char* prefix, unsigned value, int digits) {
    *shown += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        *shown += "0123456789abcdef"[(value >> shift) & 0xF];
    }
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at name[i] and its code point; 0 when the bytes
// there form none (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t utf8_sequence(std::string_view name, std::size_t i, unsigned* code) {
    const auto lead = static_cast<unsigned char>(name[i]);
    std::size_t length = 0;
    unsigned lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, *code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, *code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, *code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > name.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(name[i + k]);
        if (!continuation(byte)) return 0;
        *code = (*code << 6) | (byte & 0x3Fu);
    }
    const bool surrogate = *code >= 0xD800 && *code <= 0xDFFF;
    if (*code < lowest || *code > 0x10FFFF || surrogate) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            unsigned code = 0;
            const std::size_t length = utf8_sequence(name, i, &code);
            if (length == 0) {
                // A byte outside any character: the C1 controls among them are escaped.
                if (byte <= 0x9F) {
                    append_hex(&shown, "\\x", byte, 2);
                } else {
                    shown += c;
                }
                ++i;
                continue;
            }
            // The C1 controls (U+0085 among them) and the line and paragraph separators break
            // lines for some readers.
            if (code <= 0x9F || code == 0x2028 || code == 0x2029) {
                append_hex(&shown, "\\u", code, 4);
            } else {
                shown.append(name.substr(i, length));
            }
            i += length;
            continue;
        }
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            append_hex(&shown, "\\x", byte, 2);
        }
        ++i;
    }
    return shown;
}

}  // namespace ostrel
