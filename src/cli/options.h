// The command line: the help and version requests, the options, and the layouts named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plan/image_plan.h"

namespace ostrel {

// True when any argument after the program name is exactly "-h" or "--help", wherever it
// stands, also where the option pass would take it as another option's value.
bool is_help_request(int argc, const char* const* argv);

// The processors the system reports, 1 to 1024: -j's default.
int processors();

// The threads one input's gap search may use while `workers` inputs convert at once: the
// processors left to each worker, at least one.
unsigned analysis_threads(int workers);

// True when any argument is exactly "--version", wherever it stands (help wins over it).
bool is_version_request(int argc, const char* const* argv);

// What the command line asks for, help and version aside.
struct CommandLine {
    ConversionOptions options;
    // The inputs named, in the order given: every ordinary argument that names a file the tool
    // reads (read/input_format).
    std::vector<const char*> paths;
    // Whether any ordinary argument was given (a layout or not): only without one is the
    // current folder converted.
    bool named_anything = false;
    // What the option pass has to say, in the order of the arguments, each a whole line:
    // values read otherwise than they look (warnings), and ordinary arguments that are not
    // inputs (each a failed file).
    std::vector<std::string> complaints;
    // What stops the run before anything is converted: unknown options, option words without
    // their value, contradictory options. Each a whole line.
    std::vector<std::string> errors;
    int refused_arguments = 0;  // the ordinary arguments that are not layouts
    // How many layouts convert at once (-j): the processors the system reports unless given,
    // at least 1.
    int jobs = 1;
};

// The option pass, driven by the option table (cli/option_table). Every option applies to every
// conversion, wherever it stands. An option word followed by another argument takes it as its
// value, whatever it looks like; a word without a value is never given one. Any other argument
// is ordinary when it does not begin with "-" or when it names an input ("-x.dds.csv" is a
// layout's name); an ordinary argument that names no input is refused; an argument that begins
// with "-" and is no option word is ignored with a warning, as is an option word with nothing
// after it stops the run, as does an unknown option (with a suggestion where one fits). Values
// are converted leniently and never refused, as the table says; one that does not read as
// what the option expects gives a warning that says what was used. "-" names standard input.
CommandLine parse_command_line(int argc, const char* const* argv);

// Reads text as sscanf's "%x" does (blanks, a sign, an optional 0x, hex digits) and converts
// it as a 32-bit strtoul would: a minus sign negates modulo 2^32 and more than 32 bits give
// 0xFFFFFFFF. Stores the low 24 bits in *color; text that converts nothing gives 0xFFFFFF.
// The web's form "#RRGGBB" is read too: a "#" after the leading blanks is skipped.
void parse_hex_color(std::uint32_t* color, const char* text);

// atoi's syntax (blanks, a sign, decimal digits) with a defined result on overflow on every
// platform: values beyond the int range saturate to INT_MIN or INT_MAX.
int lenient_atoi(const char* text);

}  // namespace ostrel
