// ostrel_docs: writes the manual page and the shell completions from the option table, at build
// time; each file is written beside its target and renamed over it, so none is ever half there.
//
//   ostrel_docs [--date YYYY-MM-DD] [--man DIR] [--completions DIR]
//
// --man writes DIR/ostrel_wireframe.1; --completions writes DIR/ostrel_wireframe.bash,
// DIR/_ostrel_wireframe (zsh) and DIR/ostrel_wireframe.fish. Folders are created as needed.
// Exits with 0 when everything asked for was written, 1 on a failure (said on standard error),
// 2 on a wrong command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/option_table.h"
#include "docs.h"

namespace ostrel {
namespace {

// The hand-written sections, from tools/man/*.roff, in ManualText's order.
constexpr std::string_view kManText[] = {
#include "man_text.inc"
};
static_assert(std::size(kManText) == 7, "ManualText has seven parts");

ManualText manual_text() {
    return {kManText[0], kManText[1], kManText[2], kManText[3],
            kManText[4], kManText[5], kManText[6]};
}

// Writes text to folder/name whole: a temporary file beside it, renamed over it once complete.
bool write_whole(const std::filesystem::path& folder, const char* name, const std::string& text,
                 std::string* err) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path target = folder / name;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + std::string(name).
    std::string temporary_name = ".";
    temporary_name += name;
    temporary_name += ".new";
    const std::filesystem::path temporary = folder / temporary_name;
    if (error) {
        *err = folder.string() + ": " + error.message();
        return false;
    }
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            *err = temporary.string() + ": cannot be written";
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        *err = target.string() + ": " + error.message();
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

struct Arguments {
    std::string date;
    std::string man_folder;
    std::string completions_folder;
};

bool read_arguments(int argc, char** argv, Arguments* arguments) {
    for (int i = 1; i < argc; ++i) {
        std::string* target = nullptr;
        if (std::strcmp(argv[i], "--date") == 0) target = &arguments->date;
        if (std::strcmp(argv[i], "--man") == 0) target = &arguments->man_folder;
        if (std::strcmp(argv[i], "--completions") == 0) target = &arguments->completions_folder;
        if (target == nullptr || i + 1 == argc) return false;
        *target = argv[++i];
    }
    return true;
}

int write_documents(const Arguments& arguments) {
    const std::span<const OptionSpec> options = option_table();
    std::string err;
    if (!check_completable(options, &err)) {
        std::fprintf(stderr, "ostrel_docs: the option table: %s\n", err.c_str());
        return 1;
    }
    bool written = true;
    if (!arguments.man_folder.empty()) {
        std::string version = version_line();
        while (!version.empty() && version.back() == '\n') version.pop_back();
        written = write_whole(arguments.man_folder, "ostrel_wireframe.1",
                              manual_page(options, manual_text(), version, arguments.date),
                              &err);
    }
    const FileNames& names = tool_file_names();
    const std::filesystem::path folder = arguments.completions_folder;
    if (written && !folder.empty()) {
        written = write_whole(folder, "ostrel_wireframe.bash", bash_completion(options, names),
                              &err) &&
                  write_whole(folder, "_ostrel_wireframe", zsh_completion(options, names),
                              &err) &&
                  write_whole(folder, "ostrel_wireframe.fish", fish_completion(options, names),
                              &err);
    }
    if (!written) {
        std::fprintf(stderr, "ostrel_docs: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace ostrel

int main(int argc, char** argv) {
    ostrel::Arguments arguments;
    if (!ostrel::read_arguments(argc, argv, &arguments)) {
        std::fprintf(stderr,
                     "usage: ostrel_docs [--date YYYY-MM-DD] [--man DIR] [--completions DIR]\n");
        return 2;
    }
    return ostrel::write_documents(arguments);
}
