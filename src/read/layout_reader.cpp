// Layout file reading: the pieces fgets would return, read in blocks; plain decimal corner lines
// converted exactly on a fast path (Clinger's), everything else by the C library's own scanners.
#include "read/layout_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/platform.h"

namespace ostrel {
namespace {

constexpr std::size_t kFirstVertexCapacity = 65536;  // doubles: room for 32,768 corners

// The fast path below converts decimals correctly rounded, which is what the GNU C library's
// scanner gives. Other C libraries (the Windows runtime's, for one) may round long numbers
// otherwise; there every corner line goes to the C scanner, so a layout reads the same as it
// always has on that system.
#if defined(__GLIBC__)
constexpr bool kScannerRoundsCorrectly = true;
#else
constexpr bool kScannerRoundsCorrectly = false;
#endif

// The blanks that scanf's conversions skip in the C locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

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
    // Up to 19 digits fit a uint64 exactly; with a mantissa below 2^53 and at most 22 decimals
    // both it and the power of ten are exact doubles, so one division rounds correctly, as
    // strtod does (Clinger's fast path). Longer numbers go to from_chars.
    std::uint64_t mantissa = 0;
    int count = 0;
    int decimals = 0;
    while (is_digit(*p)) {
        if (count < 19) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        ++p, ++count;
    }
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) {
            if (count < 19) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++p, ++count, ++decimals;
        }
    }
    if (count == 0) return Scan::kUnsure;  // a point with no digit around it
    const char next = *p;
    if (next == 'e' || next == 'E' || next == 'x' || next == 'X') return Scan::kUnsure;
    double magnitude = 0.0;
    if (count <= 19 && decimals <= 22 && mantissa <= (std::uint64_t{1} << 53)) {
        magnitude = static_cast<double>(mantissa) / kPowersOfTen[decimals];
    } else {
        const std::from_chars_result result = std::from_chars(digits, p, magnitude);
        if (result.ec != std::errc() || result.ptr != p) return Scan::kUnsure;
    }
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
    while (is_digit(*p) && count < 9) magnitude = magnitude * 10 + (*p++ - '0'), ++count;
    if (count == 0) return signed_ ? Scan::kUnsure : Scan::kNone;
    if (is_digit(*p)) return Scan::kUnsure;  // ten digits or more
    *value = negative ? -magnitude : magnitude;
    *cursor = p;
    return Scan::kNumber;
}

// The corner line as sscanf(line, "%lf,%lf,%d") reads it, for the forms exporters write:
// returns the scan count (0 to 3), or -1 when the line holds something the C scanner must judge.
int scan_vertex_line_fast(const char* line, double* u, double* v, int* lod) {
    // A field that is not a plain number either hands the line to the C scanner or, when the
    // scanner would convert nothing there, ends the scan with the count so far.
    const auto stop = [](Scan scan, int converted) {
        return scan == Scan::kUnsure ? -1 : converted;
    };
    const char* p = line;
    Scan scan = scan_plain_double(&p, u);
    if (scan != Scan::kNumber) return stop(scan, 0);
    if (*p++ != ',') return 1;
    scan = scan_plain_double(&p, v);
    if (scan != Scan::kNumber) return stop(scan, 1);
    if (*p++ != ',') return 2;
    scan = scan_plain_int(&p, lod);
    if (scan != Scan::kNumber) return stop(scan, 2);
    return 3;
}

// Hands out a stream's text in the pieces that fgets into a kLineBufferSize buffer returns
// (up to and including a newline, at most kLineBufferSize − 1 characters, the rest of the text
// at the end), each NUL-terminated, but reads the stream in large blocks.
class LineReader {
public:
    explicit LineReader(std::FILE* stream) : stream_(stream), block_(kBlockSize) {}

    // The next piece, valid until the next call, or null at the end of the text or on a read
    // error (failed() tells which).
    const char* next() {
        constexpr std::size_t kLongest = kLineBufferSize - 1;
        if (end_ - begin_ < kLongest && !at_end_) refill();
        const std::size_t available = end_ - begin_;
        if (available == 0 || failed_) return nullptr;
        const std::size_t window = available < kLongest ? available : kLongest;
        const char* start = block_.data() + begin_;
        const void* newline = std::memchr(start, '\n', window);
        const std::size_t length =
            newline != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1
                : window;
        std::memcpy(line_, start, length);
        line_[length] = '\0';
        length_ = length;
        begin_ += length;
        return line_;
    }

    bool failed() const { return failed_; }
    // The bytes of the last piece next() returned, NUL bytes included.
    std::size_t length() const { return length_; }
    const SystemError& error() const { return error_; }  // why the read failed

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

    void refill() {
        std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const std::size_t got = std::fread(block_.data() + end_, 1, block_.size() - end_, stream_);
        end_ += got;
        if (end_ < block_.size()) {
            at_end_ = true;
            // Like fgets, a read error ends the text at once, whatever was read before it.
            failed_ = std::ferror(stream_) != 0;
            if (failed_) error_ = SystemError::last();
        }
    }

    std::FILE* stream_;
    std::vector<char> block_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    SystemError error_;
    std::size_t length_ = 0;
    char line_[kLineBufferSize];
};

// Reserves room for as many corners as a regular file of this size could hold, so that the
// vertex list never moves while it grows: a corner line takes at least four bytes ("0,0" and a
// newline), so two doubles per four bytes are always enough. Only the pages that corners fill
// are ever touched. The reservation stops at 1 GiB (files of more than 2 GB may hold more
// corners than that; beyond it the list doubles as it grows), and memory that cannot be had
// falls back to doubling from the start.
void reserve_for_stream(std::FILE* stream, std::vector<double>* uv) {
    constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 27;  // doubles: 1 GiB
    const std::int64_t size = regular_file_size(stream);
    if (size <= 0) return;
    const std::uint64_t doubles =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size) / 2 + 2, kMostReserved);
    if (doubles <= kFirstVertexCapacity) return;
    try {
        uv->reserve(static_cast<std::size_t>(doubles));
    } catch (const std::bad_alloc&) {
        return;  // growing by doubling still works within less memory
    }
    advise_filled_in_order(uv->data(), uv->capacity() * sizeof(double));
}

}  // namespace

bool scan_size_line(const char* line, int* size, bool* more) {
    // "%lld" accepts exactly what "%d" accepts; the wider field lets an overlong number
    // saturate instead of wrapping (glibc's "%d" would read 4294967312 as 16).
    long long value = 0;
    int consumed = 0;
    if (std::sscanf(line, "%lld%n", &value, &consumed) != 1) return false;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    *size = static_cast<int>(value);
    if (more != nullptr) {
        const char* rest = line + consumed;
        while (is_blank(*rest)) ++rest;
        *more = *rest != '\0';
    }
    return true;
}

namespace {

bool is_blank_line(const char* line) {
    while (is_blank(*line)) ++line;
    return *line == '\0';
}

}  // namespace

bool scan_vertex_line(const char* line, double* u, double* v, int* lod) {
    *lod = 0;
    if constexpr (kScannerRoundsCorrectly) {
        // Plain decimal lines are read here, to the same bits as the C scanner gives; every
        // other form goes to the scanner itself, whose leniency is the rule.
        const int fast = scan_vertex_line_fast(line, u, v, lod);
        if (fast >= 0) return fast > 1;
        *lod = 0;
    }
    return std::sscanf(line, "%lf,%lf,%d", u, v, lod) > 1;
}

bool read_layout(std::FILE* stream, int lod_filter, Layout* layout, std::string* err,
                 SizeCheck size_accepted) {
    LineReader reader(stream);
    long line_number = 0;
    long long physical_line = 1;  // the physical line the next read begins in
    long long last_skipped = 0;
    long long last_corner = 0;  // the physical line of the last corner read
    while (const char* line = reader.next()) {
        ++line_number;
        const long long this_line = physical_line;
        // The piece's own length: a NUL byte inside it must not hide its line break.
        const std::size_t piece = reader.length();
        if (piece > 0 && line[piece - 1] == '\n') ++physical_line;
        const std::size_t length = std::strlen(line);
        if (line_number == 1) continue;  // the header line says nothing we use
        if (line_number == 2) {
            layout->size_line.assign(line, length > 0 && line[length - 1] == '\n' ? length - 1
                                                                                  : length);
            if (!layout->size_line.empty() && layout->size_line.back() == '\r') {
                layout->size_line.pop_back();
            }
            layout->size_converted =
                scan_size_line(line, &layout->texture_size, &layout->size_has_more);
            if (size_accepted != nullptr && !size_accepted(layout->texture_size)) return true;
            reserve_for_stream(stream, &layout->uv);
            continue;
        }
        double u = 0.0;
        double v = 0.0;
        int lod = 0;
        if (!scan_vertex_line(line, &u, &v, &lod)) {
            // A line split across reads is counted once, never when it gave a corner, and the
            // rest of an overlong header or size line not at all.
            if (!is_blank_line(line) && this_line > 2 && this_line != last_skipped &&
                this_line != last_corner) {
                if (layout->skipped_lines++ == 0) layout->first_skipped = this_line;
                last_skipped = this_line;
            }
            continue;
        }
        last_corner = this_line;
        if (lod_filter != -1 && lod != lod_filter) continue;
        if (layout->uv.capacity() == 0) layout->uv.reserve(kFirstVertexCapacity);
        layout->uv.push_back(u);
        layout->uv.push_back(v);
    }
    if (!reader.failed()) return true;
    *err = reader.error().message();
    return false;
}

}  // namespace ostrel
