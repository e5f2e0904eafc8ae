// The run flow: help and version, the option pass, then the layouts named or the whole folder.
#include "cli/run.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/option_table.h"
#include "cli/ordered_worker_pool.h"
#include "convert/convert.h"
#include "plan/output_name.h"
#include "read/input_format.h"
#include "platform/platform.h"

namespace ostrel {
namespace {

constexpr int kStatusFailed = 2;

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

// Converts every regular file whose name contains ".dds.csv", in the order the listing yields
// them, `jobs` at once; other entries so named (folders, FIFOs, devices) are reported and
// skipped.
int convert_directory(ConversionOptions options, int jobs, Console& console) {
    // One -o file for the whole folder that is itself named like a layout would be read as one
    // (or overwrite one): refused before anything is written.
    if (could_be_read_as_input(options.output_path)) {
        console.failure(printable(options.output_path) +
                        ": not used as the -o file of a whole folder: a name that contains "
                        ".dds.csv would be read as a layout\n");
        return kStatusFailed;
    }
    const std::unique_ptr<DIR, DirCloser> dir(opendir("."));
    if (!dir) {
        console.failure("dir: " + SystemError::last().message() + "\n");
        return 1;
    }
    options.regular_files_only = true;
    bool matched = false;
    // A listing that fails part-way simply ends: what was read has been converted.
    const InputSource entries = [&](std::string* name) {
        while (const dirent* entry = readdir(dir.get())) {
            if (!picked_in_directory(entry->d_name)) continue;
            matched = true;
            *name = entry->d_name;  // the listing's own buffer is reused by the next read
            return true;
        }
        return false;
    };
    const int status = convert_inputs(entries, options, jobs, console) ? 0 : kStatusFailed;
    if (!matched) {
        // With the images on standard output, the notice must not land among them.
        const char* notice = "No .dds.csv files found in current directory.\n";
        if (options.output_path == "-") {
            console.failure(notice);
        } else {
            std::fputs(notice, stdout);
        }
    }
    return status;
}

// Converts the layouts named, in the order given, after the refusals of the option pass.
int convert_named(const CommandLine& line, Console& console) {
    std::size_t next = 0;
    const InputSource paths = [&](std::string* path) {
        if (next == line.paths.size()) return false;
        *path = line.paths[next++];
        return true;
    };
    // One layout needs no workers.
    const int jobs = line.paths.size() > 1 ? line.jobs : 1;
    const bool converted = convert_inputs(paths, line.options, jobs, console);
    return converted && line.refused_arguments == 0 ? 0 : kStatusFailed;
}

int convert(const CommandLine& line, Console& console) {
    for (const std::string& complaint : line.complaints) console.failure(complaint);
    // PNG bytes are no use on a terminal, and can upset it.
    if (line.options.output_path == "-" && stdout_is_terminal()) {
        console.failure("standard output is a terminal: redirect it or use -o file\n");
        return kStatusFailed;
    }
    if (line.named_anything) return convert_named(line, console);
    return convert_directory(line.options, line.jobs, console);
}

}  // namespace

int run(int argc, const char* const* argv) {
    use_utf8_console_output();
    install_signal_handlers();
    use_one_malloc_arena();
    Console console;
    int status = 0;
    bool images_on_stdout = false;
    if (is_help_request(argc, argv)) {
        std::fputs(help_text().c_str(), stdout);
    } else if (is_version_request(argc, argv)) {
        std::fputs(version_line().c_str(), stdout);
    } else {
        const CommandLine line = parse_command_line(argc, argv);
        images_on_stdout = line.options.output_path == "-";
        status = convert(line, console);
    }
    // What else went to standard output (help, the notice) must have arrived too; failed
    // images there have been reported by their conversion.
    if (!images_on_stdout) console.check_stdout();
    return console.failed() ? kStatusFailed : status;
}

}  // namespace ostrel
