// The options, defined once: each option's word, its value, its help line and a longer
// description, and how its value is read. The option pass, the help text and the generated
// manual page and completions all come from this table.
#pragma once

#include <span>
#include <string>

namespace ostrel {

struct CommandLine;

struct OptionSpec {
    const char* word;         // "-ss"
    const char* value;        // what the help calls its value ("N"); null: a word without one
    const char* help;         // the help line's text
    const char* default_help; // "[default: 1]" at the help line's end; null: none
    const char* description;  // a longer description, for the manual page
    const char* completions;  // the values a shell may offer, blank-separated; null: any
    // Reads the value (null for a word without one) into the command line, given the word it
    // came with. Values are read leniently and never refused; one that does not read as the
    // option expects adds a warning. Null for words answered before the option pass.
    void (*read)(const char* word, const char* value, CommandLine* line);
    // A second help line, for an option that has two forms ("-lod all").
    const char* more_usage = nullptr;
    const char* more_help = nullptr;
};

// Every option, in the order the help lists them.
std::span<const OptionSpec> option_table();

// The option whose word is exactly arg, or null.
const OptionSpec* find_option(const char* arg);

// The help text, made from the table.
std::string help_text();

// The version line, "Ostrel Wireframe Generator v<version>\n".
std::string version_line();

}  // namespace ostrel
