// Layout file reading with the C library's own lenient scanners, line by line as fgets reads.
#include "convert/layout.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <system_error>

namespace ostrel {
namespace {

constexpr std::size_t kFirstVertexCapacity = 65536;  // doubles: room for 32,768 corners

// The blanks that scanf's conversions skip in the C locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Scan { kNumber, kNone, kUnsure };

// Reads a plain decimal number at *cursor as "%lf" would, after its blanks: an optional sign,
// digits with at most one decimal point, no exponent. Anything else that "%lf" might take, or
// treat in its own way (an exponent, hex, inf or nan, a value out of range), is kUnsure.
// kNone means "%lf" converts nothing here.
Scan scan_plain_double(const char** cursor, double* value) {
    const char* p = *cursor;
    while (is_blank(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* digits = p;
    const char start = *p;
    if (!is_digit(start) && start != '.') {
        // "%lf" also takes inf, infinity and nan in any case; anything else converts nothing.
        const bool named = start == 'i' || start == 'I' || start == 'n' || start == 'N';
        return named ? Scan::kUnsure : Scan::kNone;
    }
    std::size_t count = 0;
    while (is_digit(*p)) ++p, ++count;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p, ++count;
    }
    if (count == 0) return Scan::kUnsure;  // a point with no digit around it
    const char next = *p;
    if (next == 'e' || next == 'E' || next == 'x' || next == 'X') return Scan::kUnsure;
    double magnitude = 0.0;
    const std::from_chars_result result = std::from_chars(digits, p, magnitude);
    if (result.ec != std::errc() || result.ptr != p) return Scan::kUnsure;
    *value = negative ? -magnitude : magnitude;
    *cursor = p;
    return Scan::kNumber;
}

// Reads "%d" at *cursor when it is a plain number of at most nine digits (so it cannot
// overflow); kUnsure for a lone sign or a longer number.
Scan scan_plain_int(const char** cursor, int* value) {
    const char* p = *cursor;
    while (is_blank(*p)) ++p;
    const bool negative = *p == '-';
    const bool signed_ = *p == '-' || *p == '+';
    if (signed_) ++p;
    int magnitude = 0;
    int count = 0;
    while (is_digit(*p) && count <= 9) magnitude = magnitude * 10 + (*p++ - '0'), ++count;
    if (count == 0) return signed_ ? Scan::kUnsure : Scan::kNone;
    if (count > 9) return Scan::kUnsure;
    *value = negative ? -magnitude : magnitude;
    *cursor = p;
    return Scan::kNumber;
}

// The corner line as sscanf(line, "%lf,%lf,%d") reads it, for the forms exporters write:
// returns the scan count (0 to 3), or -1 when the line holds something the C scanner must judge.
int scan_vertex_line_fast(const char* line, double* u, double* v, int* lod) {
    const char* p = line;
    double first = 0.0;
    switch (scan_plain_double(&p, &first)) {
    case Scan::kUnsure: return -1;
    case Scan::kNone: return 0;
    case Scan::kNumber: break;
    }
    *u = first;
    if (*p != ',') return 1;
    ++p;
    double second = 0.0;
    switch (scan_plain_double(&p, &second)) {
    case Scan::kUnsure: return -1;
    case Scan::kNone: return 1;
    case Scan::kNumber: break;
    }
    *v = second;
    if (*p != ',') return 2;
    ++p;
    int third = 0;
    switch (scan_plain_int(&p, &third)) {
    case Scan::kUnsure: return -1;
    case Scan::kNone: return 2;
    case Scan::kNumber: break;
    }
    *lod = third;
    return 3;
}

}  // namespace

void scan_size_line(const char* line, int* size) {
    // "%lld" accepts exactly what "%d" accepts; the wider field lets an overlong number
    // saturate instead of wrapping (glibc's "%d" would read 4294967312 as 16).
    long long value = 0;
    if (std::sscanf(line, "%lld", &value) != 1) return;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    *size = static_cast<int>(value);
}

bool scan_vertex_line(const char* line, double* u, double* v, int* lod) {
    *lod = 0;
    // Plain decimal lines are read here, to the same bits (from_chars rounds correctly, as
    // strtod does); every other form goes to the C scanner itself, whose leniency is the rule.
    const int fast = scan_vertex_line_fast(line, u, v, lod);
    if (fast >= 0) return fast > 1;
    *lod = 0;
    return std::sscanf(line, "%lf,%lf,%d", u, v, lod) > 1;
}

bool read_layout(std::FILE* stream, int lod_filter, Layout* layout) {
    char line[kLineBufferSize];
    long line_number = 0;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        ++line_number;
        if (line_number == 1) continue;  // the header line says nothing we use
        if (line_number == 2) {
            scan_size_line(line, &layout->texture_size);
            continue;
        }
        double u = 0.0;
        double v = 0.0;
        int lod = 0;
        if (!scan_vertex_line(line, &u, &v, &lod)) continue;
        if (lod_filter != -1 && lod != lod_filter) continue;
        if (layout->uv.capacity() == 0) layout->uv.reserve(kFirstVertexCapacity);
        layout->uv.push_back(u);
        layout->uv.push_back(v);
    }
    return !std::ferror(stream);
}

}  // namespace ostrel
