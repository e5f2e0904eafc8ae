// Completion in the real shells: a small driver script per shell (complete.bash, complete.zsh,
// complete.fish beside this file) loads the completion and prints "@@ <line>" and the offered
// words for each line; this file runs it and reads that back.
#include "docs/shell_completion.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/process.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

// How one shell is asked: its driver script and the arguments before the script.
struct ShellDriver {
    const char* program;
    std::vector<std::string> options;
    const char* script;
    const char* completion;  // the completion file, or "" for its folder (zsh's fpath)
};

ShellDriver driver(Shell shell) {
    switch (shell) {
    case Shell::kBash:
        return {"bash", {"--norc", "--noprofile"}, "complete.bash", "ostrel_wireframe.bash"};
    case Shell::kZsh:
        return {"zsh", {"-f"}, "complete.zsh", ""};
    case Shell::kFish:
        return {"fish", {"--no-config"}, "complete.fish", "ostrel_wireframe.fish"};
    }
    return {};
}

// The driver's output split at its "@@ <line>" markers, checked against the lines asked for.
bool read_offers(const std::string& out, const std::vector<std::string>& lines,
                 std::vector<std::vector<std::string>>* offers, std::string* err) {
    offers->clear();
    std::istringstream stream(out);
    std::string word;
    while (std::getline(stream, word)) {
        if (word.starts_with("@@ ")) {
            const std::size_t index = offers->size();
            if (index >= lines.size() || word.substr(3) != lines[index]) {
                *err = "the driver answered for an unexpected line: " + word;
                return false;
            }
            offers->emplace_back();
            continue;
        }
        if (offers->empty()) {
            *err = "the driver printed before its first line: " + word;
            return false;
        }
        if (word.size() > 1 && word.ends_with('/')) word.pop_back();
        offers->back().push_back(word);
    }
    if (offers->size() != lines.size()) {
        *err = "the driver answered " + std::to_string(offers->size()) + " of " +
               std::to_string(lines.size()) + " lines";
        return false;
    }
    for (std::vector<std::string>& words : *offers) {
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
    }
    return true;
}

}  // namespace

const char* shell_name(Shell shell) { return driver(shell).program; }

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string shell_missing(Shell shell) {
    const char* name = shell_name(shell);
    if (find_program(name).empty()) return std::string(name) + " is not installed";
    if (shell == Shell::kBash &&
        access("/usr/share/bash-completion/bash_completion", R_OK) != 0) {
        return "bash-completion is not installed";
    }
    return "";
}

bool complete_lines(Shell shell, const std::string& folder, const std::vector<std::string>& lines,
                    std::vector<std::vector<std::string>>* offers, std::string* err) {
    const ShellDriver how = driver(shell);
    const std::string timeout = find_program("timeout");
    if (timeout.empty()) {
        *err = "timeout (coreutils) is not installed";
        return false;
    }
    // fish keeps its history and variables under XDG_DATA_HOME and XDG_CONFIG_HOME: a folder
    // of this run's own keeps the user's untouched.
    const TempDir home;
    ProcessOptions options;
    options.working_directory = folder;
    options.args = {"XDG_DATA_HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path(), timeout,
                    "120", find_program(how.program)};
    options.args.insert(options.args.end(), how.options.begin(), how.options.end());
    options.args.push_back(std::string(OSTREL_DOCS_DRIVERS) + "/" + how.script);
    const std::string completions = OSTREL_COMPLETIONS_DIR;
    options.args.push_back(*how.completion != '\0' ? completions + "/" + how.completion
                                                   : completions);
    options.args.insert(options.args.end(), lines.begin(), lines.end());
    const ProcessResult result = run_process(find_program("env"), options);
    if (!result.exited || result.exit_status != 0 || !result.err.empty()) {
        *err = std::string(how.program) + " failed: " + describe(result);
        return false;
    }
    return read_offers(result.out, lines, offers, err);
}

}  // namespace ostrel::test
