// Reading a UV layout file: header line, texture size line, then one "u,v[,lod]" line per corner.
#pragma once

#include <cstdio>
#include <string>

#include "read/layout.h"

namespace ostrel {

inline constexpr int kLineBufferSize = 512;  // one read takes at most 511 characters

// Scans the size line as "%d" does (blanks, a sign, decimal digits), leaving *size unchanged
// when nothing converts. A number beyond the int range saturates to INT_MIN or INT_MAX, on every
// platform, instead of wrapping into a plausible small size. Returns whether a number converted;
// *more (when given) tells whether anything but blanks follows it.
bool scan_size_line(const char* line, int* size, bool* more = nullptr);

// Scans a corner line with sscanf's "%lf,%lf,%d": true when u and v both converted. *lod is
// 0 unless a third field converted. Text after the last converted field is ignored.
bool scan_vertex_line(const char* line, double* u, double* v, int* lod);

// Reads a layout from an open text stream in reads of at most 511 characters (so an overlong
// physical line counts as several lines): line 1 is ignored, line 2 gives the texture size,
// every later line that scans as a corner and passes the LOD filter (-1 keeps every LOD) is
// appended to layout->uv. Lines after line 2 that are neither blank nor corners are counted
// (physical lines, an overlong one once), and line 2 is kept for the size's messages. Returns false, with the system's message in *err, when the stream
// reports a read error; the corners read before it are then incomplete. May throw
// std::bad_alloc.
//
// size_accepted, when given, is asked about the texture size as soon as the size line is read;
// when it says no, reading stops there (true is returned, with layout->uv empty), so that a
// refused layout costs no more than its first two lines.
using SizeCheck = bool (*)(int texture_size);
bool read_layout(std::FILE* stream, int lod_filter, Layout* layout, std::string* err,
                 SizeCheck size_accepted = nullptr);

}  // namespace ostrel
