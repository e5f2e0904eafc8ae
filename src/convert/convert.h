// Converting one input into its images: read, plan, write, and the one place where what went
// wrong is said.
#pragma once

#include <string>

#include "convert/message_sink.h"
#include "plan/image_plan.h"

namespace ostrel {

// Reads the input at path with the reader its name calls for (read/input_format), plans its
// images (plan/image_plan: one, or one per UDIM tile), and writes each through the writer of
// its format (write/image_writer), then says each derived image's report line "<path> →
// <name> (<W>x<H>, <n> tris)" (unless the name begins with "-") and, with -stats, its UV
// report line. Every image reaches its target whole or not at all.
//
// With the UV check options (convert/uv_checks) the file's islands are found once and each
// image's gaps before it is drawn; -islands, -border and -gap draw them; -json says one record
// per image (and per failure) instead of the report and UV report lines; each -check rule an
// image breaks is said through sink.check_failure; -n draws nothing and says the report line
// without an arrow, "<label> (<W>x<H>, <n> tris)", for every image.
//
// Every failure is said here, through sink, in one line that names its file (and a second one
// when a partly written file could not be removed). A failed tile is said and the others still
// go out. Returns false after any failure. A file with fewer than three usable corners
// produces no output, says "<path>: no triangle to draw (<n> corner lines read)", and counts
// as done.
bool convert_input(const std::string& path, const ConversionOptions& options,
                   MessageSink& sink);

}  // namespace ostrel
