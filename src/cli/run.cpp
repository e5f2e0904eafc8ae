// The run flow: help and version, the option pass, then the layouts named or the whole folder.
#include "cli/run.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/option_table.h"
#include "cli/ordered_worker_pool.h"
#include "convert/convert.h"
#include "plan/output_name.h"
#include "plan/run_plan.h"
#include "read/input_format.h"
#include "read/texture_cache.h"
#include "platform/platform.h"

namespace ostrel {
namespace {

constexpr int kStatusFailed = 2;
constexpr int kStatusCheckFailed = 3;

std::string refuse_targets(const CommandLine& line, std::size_t inputs);

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

// The names of the folder's entries that directory mode converts, sorted by their bytes; the
// listing is read whole and closed before anything is converted. False when the folder cannot
// be listed; a listing that fails part-way simply ends.
bool list_folder(std::vector<std::string>* names) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir("."));
    if (!dir) return false;
    while (const dirent* entry = readdir(dir.get())) {
        if (picked_in_directory(entry->d_name)) names->emplace_back(entry->d_name);
    }
    std::sort(names->begin(), names->end());  // std::string compares bytes, as strcmp does
    return true;
}

// With -n no image is written, so no target can be refused: every input named converts (once).
void writes_nothing(RunPlan* plan) {
    for (PlannedInput& input : plan->inputs) {
        if (input.refusal.empty()) continue;
        input.refusal.clear();
        input.convert = true;
    }
}

// Converts the planned inputs in order, `jobs` at once: no more workers than inputs.
bool convert_planned(const RunPlan& plan, const ConversionOptions& options, int jobs,
                     Console& console) {
    std::size_t next = 0;
    const InputSource source = [&](PlannedInput* input) {
        if (next == plan.inputs.size()) return false;
        *input = plan.inputs[next++];
        return true;
    };
    const int workers = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(std::min(jobs, most_workers())), plan.inputs.size()));
    // One cache for the run: each -under texture is decoded once, whichever worker needs it.
    TextureCache textures;
    ConversionOptions with_textures = options;
    with_textures.textures = &textures;
    with_textures.analysis_threads = analysis_threads(workers);
    return convert_inputs(source, with_textures, std::max(workers, 1), console);
}

// Converts every regular file of the current folder whose name calls for a reader, in the order
// of their names' bytes; other entries so named (folders, FIFOs, devices) are reported and
// skipped.
int convert_directory(const CommandLine& line, Console& console) {
    ConversionOptions options = line.options;
    // One -o file for the whole folder that is itself named like a layout would be read as one
    // (or overwrite one): refused before anything is written.
    const std::string refusal = refuse_output_name(options, true);
    if (!refusal.empty()) {
        console.failure(refusal + "\n");
        return kStatusFailed;
    }
    std::vector<std::string> names;
    if (!list_folder(&names)) {
        const SystemError error = SystemError::last();
        console.failure(printable(normalised_path(".")) + ": " + error.message() + "\n");
        return 1;
    }
    const std::string too_many = refuse_targets(line, names.size());
    if (!too_many.empty()) {
        console.failure(too_many + "\n");
        return kStatusFailed;
    }
    RunPlan plan = plan_run(names, options, false);
    if (options.dry_run) writes_nothing(&plan);
    options.regular_files_only = true;
    const int status = convert_planned(plan, options, line.jobs, console) ? 0 : kStatusFailed;
    if (names.empty()) {
        // With the images on standard output, the notice must not land among them.
        const char* notice = "No .dds.csv files found in current directory.\n";
        if (options.output_path == "-" || options.json) {
            console.failure(notice);
        } else {
            std::fputs(notice, stdout);
        }
    }
    return status;
}

// Converts the inputs named, in the order given, after the refusals of the option pass and of
// the plan.
int convert_named(const CommandLine& line, Console& console) {
    const std::vector<std::string> inputs(line.paths.begin(), line.paths.end());
    RunPlan plan = plan_run(inputs, line.options, true);
    if (line.options.dry_run) writes_nothing(&plan);
    // An input named twice is converted once, and counts once.
    for (const std::string& refusal : {refuse_targets(line, plan.distinct),
                                       refuse_output_name(line.options, false),
                                       plan.output_refusal}) {
        if (refusal.empty()) continue;
        console.failure(refusal + "\n");
        return kStatusFailed;
    }
    const bool converted = convert_planned(plan, line.options, line.jobs, console);
    return converted && line.refused_arguments == 0 ? 0 : kStatusFailed;
}

// Whether the -o target takes any number of images: standard output, a device or a FIFO.
bool takes_many_images(const std::string& output_path) {
    if (output_path == "-") return true;
    PathInfo info;
    return inspect_path(output_path.c_str(), &info) && info.exists && !info.regular;
}

bool ends_with(const std::string& text, const char* ending) {
    const std::size_t length = std::strlen(ending);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[text.size() - length + i]);
        if (std::tolower(c) != ending[i]) return false;
    }
    return true;
}

// Settles what -o means: a folder (a trailing separator, or an existing folder) for derived
// names, or one file whose extension chooses the format. Adds what contradicts the rest.
void settle_output(CommandLine* line) {
    ConversionOptions& options = line->options;
    std::string& o = options.output_path;
    if (options.json && o == "-") {
        line->errors.push_back("-json: contradicts -o - (the images own standard output)\n");
    }
    if (options.render.fill && options.render.islands) {
        line->errors.push_back("-islands: contradicts -fill (faces take one colour or the "
                               "other)\n");
    }
    if (options.render.stretch && (options.render.fill || options.render.islands)) {
        line->errors.push_back(std::string("-stretch: contradicts ") +
                               (options.render.fill ? "-fill" : "-islands") +
                               " (faces take one colour or the other)\n");
    }
    if (options.dry_run) {
        // -n writes nothing: -o has nothing to name.
        o.clear();
        return;
    }
    if (o.empty() || o == "-") return;
    const bool folder = is_path_separator(o.back()) || is_folder(o.c_str());
    if (folder) {
        if (!is_folder(o.c_str())) {
            line->errors.push_back(printable(o) + ": no such folder for -o\n");
        }
        options.output_folder = is_path_separator(o.back()) ? o : o + "/";
        o.clear();
        return;
    }
    if (ends_with(o, ".svg")) {
        options.svg = true;
    } else if (options.svg && ends_with(o, ".png")) {
        line->errors.push_back("-svg: contradicts -o " + printable(o) +
                               " (an SVG document under a PNG name)\n");
    }
}

// Refuses one -o file for several images (tiles and mesh parts count as one: they are
// numbered), and standard input without -o. The line to say (without its newline), or "".
std::string refuse_targets(const CommandLine& line, std::size_t inputs) {
    const ConversionOptions& options = line.options;
    for (const char* path : line.paths) {
        if (std::strcmp(path, "-") == 0 && options.output_path.empty() && !options.dry_run) {
            // A folder gives no name to derive from standard input.
            return options.output_folder.empty()
                       ? "-: reading standard input needs -o"
                       : "-: reading standard input needs -o FILE, not a folder";
        }
    }
    if (inputs > 1 && !options.output_path.empty() && !takes_many_images(options.output_path)) {
        return printable(options.output_path) + ": -o names one file, but " +
               std::to_string(inputs) + " inputs are converted (-o DIR/ writes each into " +
               "a folder)";
    }
    return "";
}

int convert(CommandLine line, Console& console) {
    settle_output(&line);
    // A command line with a mistake converts nothing: only the mistakes are said.
    if (!line.errors.empty()) {
        for (const std::string& error : line.errors) console.failure(error);
        return kStatusFailed;
    }
    for (const std::string& complaint : line.complaints) console.failure(complaint);
    // PNG bytes are no use on a terminal, and can upset it.
    if (line.options.output_path == "-" && stdout_is_terminal()) {
        console.failure("standard output is a terminal: redirect it or use -o file\n");
        return kStatusFailed;
    }
    if (line.named_anything) return convert_named(line, console);
    return convert_directory(line, console);
}

}  // namespace

int run(int argc, const char* const* argv) {
    use_utf8_console_output();
    install_signal_handlers();
    // Every worker writes one file at a time; the main thread one more.
    reserve_temporary_file_tracking(static_cast<std::size_t>(most_workers()) + 1);
    use_one_malloc_arena();
    Console console;
    int status = 0;
    bool images_on_stdout = false;
    if (is_help_request(argc, argv)) {
        std::fputs(help_text().c_str(), stdout);
    } else if (is_version_request(argc, argv)) {
        std::fputs(version_line().c_str(), stdout);
    } else {
        CommandLine line = parse_command_line(argc, argv);
        images_on_stdout = line.options.output_path == "-";
        status = convert(std::move(line), console);
    }
    // What else went to standard output (help, the notice) must have arrived too; failed
    // images there have been reported by their conversion.
    if (!images_on_stdout) console.check_stdout();
    if (console.failed()) return kStatusFailed;
    // A broken check matters only when nothing else went wrong.
    return status == 0 && console.check_failed() ? kStatusCheckFailed : status;
}

}  // namespace ostrel
