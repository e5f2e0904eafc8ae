// The run flow: help pass, option pass, then single-file or directory mode.
#include "cli/run.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/options.h"
#include "convert/convert.h"
#include "platform/platform.h"

namespace ostrel {
namespace {

constexpr const char* kHelpText =
    "Ostrel Wireframe Generator v" OSTREL_VERSION "\n\n"
    "Usage: ostrel_wireframe [options] [file.dds.csv]\n"
    "  -ss N      supersampling (1,2,4)                     [default: 1]\n"
    "  -w value   line width                                [default: 1.0]\n"
    "  -c RRGGBB  line color in hex                         [default: 00FFFF]\n"
    "  -lod N     render only specific LOD N (e.g. -lod 0)  [default: all LODs]\n"
    "  -lod all   render all LODs (same as default)\n"
    "  -o file    output filename (or - for stdout)\n";

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

// Converts every entry whose name contains ".dds.csv", in the order the listing yields them,
// judged by name alone (a folder so named is handed on too, and its failure reported).
int convert_directory(const ConversionOptions& options) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir("."));
    if (!dir) {
        std::perror("dir");
        return 1;
    }
    bool matched = false;
    // A listing that fails part-way simply ends: what was read has been converted.
    while (const dirent* entry = readdir(dir.get())) {
        if (std::strstr(entry->d_name, ".dds.csv") == nullptr) continue;
        matched = true;
        process_layout_file(entry->d_name, options);
    }
    if (!matched) std::fputs("No .dds.csv files found in current directory.\n", stdout);
    return 0;
}

}  // namespace

int run(int argc, const char* const* argv) {
    use_utf8_console_output();
    if (is_help_request(argc, argv)) {
        std::fputs(kHelpText, stdout);
        return 0;
    }
    const CommandLine line = parse_command_line(argc, argv);
    if (line.path != nullptr) {
        process_layout_file(line.path, line.options);
        return 0;
    }
    return convert_directory(line.options);
}

}  // namespace ostrel
