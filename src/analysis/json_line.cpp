// JSON Lines records: keys written in a fixed order, strings made valid UTF-8 (maximal
// ill-formed subparts to U+FFFD) and escaped as RFC 8259 asks, numbers with fixed decimals.
#include "analysis/json_line.h"

#include <cstdint>
#include <cstdio>

namespace ostrel {
namespace {

// Spelt as hex bytes, so the encoding the compiler assumes for the source cannot change it.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at text[i], or of its maximal ill-formed
// prefix as a negative number (at least 1 byte), following the table of well-formed byte
// sequences: the second byte's range depends on the first (E0, ED, F0, F4 narrow it).
int sequence_length(const std::string& text, std::size_t i) {
    // Plain char may be signed: read as such, a byte from 0x80 up would be negative and pass the
    // ASCII test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. They fall
    // through to −1, as do stray continuation bytes (80 to BF) and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 A0 80 is U+0800, the first code point that needs three bytes; ED 9F BF is U+D7FF, the
        // last before the surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        // The k bytes accepted so far form the ill-formed part: E2 82 at the end of the text gives
        // −2, hence a single replacement.
        if (i + k >= text.size()) return -k;
        const unsigned char next = byte(i + k);
        // The offending byte is not counted, since it may start a sequence itself: E2 41 gives −1
        // and the 41 is then read as "A". ED A0 80 fails at each of its bytes in turn, so it
        // becomes three replacements.
        if (next < low || next > high) return -k;
        // Only the second byte has a narrowed range; later ones take the full 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// A record holding just its "{" has size 1, so the first key gets no comma. The key is written
// without escaping and must need none.
void add_key(std::string* out, const char* key) {
    if (out->size() > 1) *out += ", ";
    *out += '"';
    *out += key;
    *out += "\": ";
}

std::string fixed(double value, int decimals) {
    // The largest double has 309 digits before the point; with sign, point and terminator, 88
    // decimals still fit.
    char text[400];  // any finite double at a few decimals
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "[a, b]", built by appending (GCC 12 warns falsely on a chain of + with a literal first).
std::string island_pair(std::uint32_t a, std::uint32_t b) {
    std::string pair = "[";
    pair += std::to_string(a);
    pair += ", ";
    pair += std::to_string(b);
    pair += ']';
    return pair;
}

// Must run straight after the "{", so that both kinds of record begin with the same three keys.
void add_origin(std::string* out, const std::string& input,
                const std::optional<std::string>& part, const std::optional<int>& tile) {
    add_key(out, "input");
    *out += json_string(input);
    add_key(out, "part");
    *out += part ? json_string(*part) : "null";
    add_key(out, "tile");
    *out += tile ? std::to_string(*tile) : "null";
}

}  // namespace

std::string to_utf8(const std::string& bytes) {
    std::string out;
    // A first estimate only: a lone bad byte grows to three.
    out.reserve(bytes.size());
    // Ends because sequence_length never returns 0, so i moves on by at least one byte each time.
    for (std::size_t i = 0; i < bytes.size();) {
        const int length = sequence_length(bytes, i);
        if (length > 0) {
            out.append(bytes, i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else {
            out += kReplacement;
            i += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

std::string json_string(const std::string& text) {
    // Going byte by byte is enough afterwards: bytes of multi-byte sequences are all 0x80 or
    // above, so none matches a case or the control range.
    const std::string utf8 = to_utf8(text);
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string json_image_line(const JsonImage& image) {
    const ImageFigures& f = image.figures;
    const UvReport& r = f.report;
    std::string out = "{";
    add_origin(&out, image.input, image.part, image.tile);
    add_key(&out, "output");
    out += image.output ? json_string(*image.output) : "null";
    // Each value is already JSON text and is copied unquoted; the array's order is the order of
    // the keys in the record.
    const std::pair<const char*, std::string> numbers[] = {
        {"width", std::to_string(image.width)},
        {"height", std::to_string(image.height)},
        {"triangles", std::to_string(r.triangles)},
        {"degenerate", std::to_string(r.degenerate)},
        {"mirrored", std::to_string(r.mirrored)},
        {"outside", std::to_string(r.corners_outside)},
        {"covered", format_percent(r.covered, r.samples)},
        {"overlapping", format_percent(r.overlapped, r.samples)},
        {"islands", std::to_string(f.islands)},
        {"border_edges", std::to_string(f.border_edges)},
        {"min_gap_px", f.has_gap ? format_gap(f.min_gap) : "null"},
        {"closest_islands", f.has_gap ? island_pair(f.closest_a, f.closest_b) : "null"},
        {"texel_density", f.has_texel_density ? fixed(f.texel_density, 2) : "null"},
        {"skipped", std::to_string(f.skipped)},
    };
    for (const auto& [key, value] : numbers) {
        add_key(&out, key);
        out += value;
    }
    add_key(&out, "violations");
    out += '[';
    // The limit and found texts go in unquoted, so they must already be valid JSON numbers.
    // Without violations the array is still written, as [].
    for (std::size_t i = 0; i < image.violations.size(); ++i) {
        const Violation& v = image.violations[i];
        if (i > 0) out += ", ";
        out += "{\"rule\": " + json_string(v.rule) + ", \"limit\": " + v.limit +
               ", \"found\": " + v.found + "}";
    }
    return out + "]}\n";
}

std::string json_error_line(const std::string& input, const std::optional<std::string>& part,
                            const std::optional<int>& tile, const std::string& error) {
    std::string out = "{";
    add_origin(&out, input, part, tile);
    add_key(&out, "error");
    return out + json_string(error) + "}\n";
}

}  // namespace ostrel
