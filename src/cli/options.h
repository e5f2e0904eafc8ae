// The command line: the help request, the options and the layout path argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/convert.h"

namespace ostrel {

// True when any argument after the program name is exactly "-h" or "--help", wherever it
// stands, also where the option pass would take it as another option's value.
bool is_help_request(int argc, const char* const* argv);

// The -o value keeps at most this many bytes.
inline constexpr std::size_t kMaxOutputPathBytes = 511;

// What the command line asks for, help aside.
struct CommandLine {
    ConversionOptions options;
    const char* path = nullptr;  // the layout to convert; null: every layout in the folder
};

// The option pass. Every option applies to every conversion, wherever it stands; the path
// argument is the last ordinary argument that contains ".dds.csv". An option word followed by
// another argument takes it as its value, whatever it looks like; unrecognised arguments and a
// trailing option word are ignored. Conversions are lenient and never fail:
//   -ss  as atoi; 1, 2 and 4 are kept, anything else becomes 4
//   -w   as atof, stored as it comes
//   -c   parse_hex_color
//   -lod "all" gives -1; otherwise as atoi, negative results becoming -1
//   -o   the first 511 bytes
CommandLine parse_command_line(int argc, const char* const* argv);

// Reads text as sscanf's "%x" does (blanks, a sign, an optional 0x, hex digits) and converts
// it as a 32-bit strtoul would: a minus sign negates modulo 2^32 and more than 32 bits give
// 0xFFFFFFFF. Stores the low 24 bits in *color; text that converts nothing gives 0xFFFFFF.
void parse_hex_color(std::uint32_t* color, const char* text);

// atoi's syntax (blanks, a sign, decimal digits) with a defined result on overflow on every
// platform: values beyond the int range saturate to INT_MIN or INT_MAX.
int lenient_atoi(const char* text);

}  // namespace ostrel
