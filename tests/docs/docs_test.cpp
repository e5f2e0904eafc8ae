// The manual page and the shell completions as the build wrote them: the help, the page and
// each shell name exactly the options of the table; the page passes groff's and mandoc's
// checks and renders every description; bash, zsh and fish, loading their completion, offer
// the table's words and values and the files the tool reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "docs/shell_completion.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

const std::string kManPage = OSTREL_MANPAGE_PATH;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    return words;
}

// --- Help and manual page -------------------------------------------------------------------

// The usages the help and the manual page show, in the table's order: each option's word and
// value name ("-ss N"), then its second usage where it has one ("-lod all").
std::vector<std::string> table_usages() {
    std::vector<std::string> usages;
    for (const OptionSpec& option : option_table()) {
        usages.push_back(option.word);
        if (option.value != nullptr) usages.back() += std::string(" ") + option.value;
        if (option.more_usage != nullptr) usages.push_back(option.more_usage);
    }
    return usages;
}

// The help's option lines (those that begin "  -"), each as the longest table usage it begins
// with, followed by a blank, or whole when none fits.
std::vector<std::string> help_usages() {
    const std::vector<std::string> usages = table_usages();
    std::vector<std::string> found;
    for (const std::string& line : text_lines(help_text())) {
        if (!line.starts_with("  -")) continue;
        std::string usage = line;
        std::size_t longest = 0;
        for (const std::string& candidate : usages) {
            if (line.substr(2).starts_with(candidate + " ") && candidate.size() > longest) {
                usage = candidate;
                longest = candidate.size();
            }
        }
        found.push_back(usage);
    }
    return found;
}

// roff text read back: \- as a hyphen, \(dq as a quote, \e as a backslash, \& as nothing.
std::string roff_unescaped(const std::string& text) {
    struct Escape {
        const char* roff;
        const char* plain;
    };
    constexpr Escape kEscapes[] = {{"\\-", "-"}, {"\\(dq", "\""}, {"\\e", "\\"}, {"\\&", ""}};
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        bool escaped = false;
        for (const Escape& escape : kEscapes) {
            if (text.compare(i, std::strlen(escape.roff), escape.roff) == 0) {
                plain += escape.plain;
                i += std::strlen(escape.roff);
                escaped = true;
                break;
            }
        }
        if (!escaped) plain += text[i++];
    }
    return plain;
}

// The arguments of a macro line (".BI \"\\-ss\" \" N\""), after the macro's name: each in
// double quotes or up to a blank, read back from roff.
std::vector<std::string> macro_arguments(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t at = line.find(' ');
    while (at != std::string::npos && at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = 0;
        if (line[at] == '"') {
            end = line.find('"', at + 1);
            if (end == std::string::npos) end = line.size();
            arguments.push_back(roff_unescaped(line.substr(at + 1, end - at - 1)));
            ++end;
        } else {
            end = std::min(line.find(' ', at), line.size());
            arguments.push_back(roff_unescaped(line.substr(at, end - at)));
        }
        at = end;
    }
    return arguments;
}

// The lines of one section of the page: those after its .SH line, up to the next one.
std::vector<std::string> section_lines(const std::string& page, const std::string& heading) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : text_lines(page)) {
        if (line.starts_with(".SH ")) {
            inside = line == ".SH " + heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The usages of the page's OPTIONS section: the arguments, run together, of the macro line
// that follows each .TP and .TQ.
std::vector<std::string> manual_usages(const std::string& page) {
    std::vector<std::string> usages;
    bool tag_next = false;
    for (const std::string& line : section_lines(page, "OPTIONS")) {
        if (tag_next) {
            std::string usage;
            for (const std::string& argument : macro_arguments(line)) usage += argument;
            usages.push_back(usage);
        }
        tag_next = line == ".TP" || line == ".TQ";
    }
    return usages;
}

// --- Completion -----------------------------------------------------------------------------

// The folder the shells complete in: layouts, meshes (one named in capitals), other files and
// a folder.
constexpr const char* kFolderFiles[] = {"wing.dds.csv", "ship.obj",     "HULL.FBX",
                                        "notes.txt",    "wing.dds.png", "wing.dds.csv.bak"};
// What the shells offer there, sorted: for an ordinary argument (layouts, meshes, folders),
// for a value that is an image, and for one that is any file.
const std::vector<std::string> kInputs = {"HULL.FBX", "ship.obj", "sub", "wing.dds.csv",
                                          "wing.dds.csv.bak"};
const std::vector<std::string> kImages = {"sub", "wing.dds.png"};
const std::vector<std::string> kAnyFile = {"HULL.FBX", "notes.txt",    "ship.obj",
                                           "sub",      "wing.dds.csv", "wing.dds.csv.bak",
                                           "wing.dds.png"};

class CompletionFolder {
public:
    CompletionFolder() {
        for (const char* name : kFolderFiles) std::ofstream(folder_.file(name)) << "x\n";
        std::filesystem::create_directory(folder_.file("sub"));
    }
    const std::string& path() const { return folder_.path(); }

private:
    TempDir folder_;
};

// What the table says a shell offers after an option: its value's words; any file for a value
// the help calls "file", an image for "image"; nothing for any other value; and after an option
// without a value, the next ordinary argument's names.
std::vector<std::string> table_offers_after(const OptionSpec& option) {
    if (option.value == nullptr) return kInputs;
    if (option.completions != nullptr) {
        std::istringstream words(option.completions);
        return sorted({std::istream_iterator<std::string>(words), {}});
    }
    if (std::string(option.value) == "file") return kAnyFile;
    if (std::string(option.value) == "image") return kImages;
    return {};
}

// The completion cases of the whole table, each line "<what> -> <offers>": the option words
// offered for "-", then, for each option in the table's order, what is offered after it.
std::vector<std::string> table_offers() {
    std::vector<std::string> words;
    for (const OptionSpec& option : option_table()) words.push_back(option.word);
    std::vector<std::string> lines = {"- -> " + joined(sorted(words))};
    for (const OptionSpec& option : option_table()) {
        lines.push_back(std::string(option.word) + " -> " + joined(table_offers_after(option)));
    }
    return lines;
}

// The same lines as the shell answers them, or false with *err.
bool shell_offers(Shell shell, std::vector<std::string>* lines, std::string* err) {
    const CompletionFolder folder;
    std::vector<std::string> typed = {"ostrel_wireframe -"};
    for (const OptionSpec& option : option_table()) {
        typed.push_back(std::string("ostrel_wireframe ") + option.word + " ");
    }
    std::vector<std::vector<std::string>> offers;
    if (!complete_lines(shell, folder.path(), typed, &offers, err)) return false;
    lines->assign({"- -> " + joined(offers[0])});
    for (std::size_t i = 0; i < option_table().size(); ++i) {
        lines->push_back(std::string(option_table()[i].word) + " -> " + joined(offers[i + 1]));
    }
    return true;
}

// --- The table against everything made from it ---------------------------------------------

enum class Document { kHelp, kManualPage, kBash, kZsh, kFish };

struct DocumentCase {
    const char* name;
    Document document;
};

void PrintTo(const DocumentCase& document, std::ostream* out) { *out << document.name; }

class NamesTheTable : public ::testing::TestWithParam<DocumentCase> {};

// Help and page: every usage, in the table's order; shells: every option word, and after each
// option exactly what its value kind calls for.
TEST_P(NamesTheTable, EveryOptionAndValue) {
    std::vector<std::string> expected;
    std::vector<std::string> found;
    const Document document = GetParam().document;
    if (document == Document::kHelp || document == Document::kManualPage) {
        expected = table_usages();
        found = document == Document::kHelp ? help_usages() : manual_usages(file_text(kManPage));
    } else {
        const Shell shell = document == Document::kBash  ? Shell::kBash
                            : document == Document::kZsh ? Shell::kZsh
                                                         : Shell::kFish;
        const std::string missing = shell_missing(shell);
        if (!missing.empty()) GTEST_SKIP() << missing;
        expected = table_offers();
        std::string err;
        ASSERT_TRUE(shell_offers(shell, &found, &err)) << err;
    }
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Documents, NamesTheTable,
                         ::testing::Values(DocumentCase{"help", Document::kHelp},
                                           DocumentCase{"manual_page", Document::kManualPage},
                                           DocumentCase{"bash", Document::kBash},
                                           DocumentCase{"zsh", Document::kZsh},
                                           DocumentCase{"fish", Document::kFish}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Completion of a few prefixes in each shell ---------------------------------------------

struct PrefixCase {
    const char* typed;
    std::vector<std::string> offered;
};

const PrefixCase kPrefixCases[] = {
    {"ostrel_wireframe -s", {"-size", "-split", "-ss", "-stats", "-stretch", "-svg"}},
    {"ostrel_wireframe -split ", {"material", "mesh", "none"}},
    {"ostrel_wireframe -ss ", {"1", "2", "4"}},
    {"ostrel_wireframe -lod ", {"all"}},
    // Layouts (the name contains .dds.csv) and meshes in any case, never other files.
    {"ostrel_wireframe ", kInputs},
    {"ostrel_wireframe -ss 4 wing.dds.csv s", {"ship.obj", "sub"}},
    {"ostrel_wireframe -udim w", {"wing.dds.csv", "wing.dds.csv.bak"}},
    // -o writes any file.
    {"ostrel_wireframe -o wing", {"wing.dds.csv", "wing.dds.csv.bak", "wing.dds.png"}},
    // A value with no list: nothing, not even files.
    {"ostrel_wireframe -w ", {}},
};

class ShellCompletes : public ::testing::TestWithParam<Shell> {};

// Every prefix is asked of one run of the shell: zsh's completion system alone takes seconds
// to start.
TEST_P(ShellCompletes, Prefixes) {
    const std::string missing = shell_missing(GetParam());
    if (!missing.empty()) GTEST_SKIP() << missing;
    const CompletionFolder folder;
    std::vector<std::string> typed;
    for (const PrefixCase& prefix : kPrefixCases) typed.push_back(prefix.typed);
    std::vector<std::vector<std::string>> offers;
    std::string err;
    ASSERT_TRUE(complete_lines(GetParam(), folder.path(), typed, &offers, &err)) << err;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        EXPECT_EQ(offers[i], kPrefixCases[i].offered) << "typed: \"" << typed[i] << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellCompletes,
                         ::testing::Values(Shell::kBash, Shell::kZsh, Shell::kFish),
                         [](const auto& info) { return std::string(shell_name(info.param)); });

// --- The manual page ------------------------------------------------------------------------

struct LintCase {
    const char* program;
    std::vector<std::string> options;  // before the page's path
};

void PrintTo(const LintCase& lint, std::ostream* out) { *out << lint.program; }

class ManualPageLint : public ::testing::TestWithParam<LintCase> {};

// groff with every warning, and mandoc's lint down to its style messages: silent, status 0.
TEST_P(ManualPageLint, IsClean) {
    const std::string program = find_program(GetParam().program);
    if (program.empty()) GTEST_SKIP() << GetParam().program << " is not installed";
    ProcessOptions options;
    options.args = GetParam().options;
    options.args.push_back(kManPage);
    const ProcessResult result = run_process(program, options);
    EXPECT_TRUE(result.exited && result.exit_status == 0 && result.out.empty() &&
                result.err.empty())
        << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Linters, ManualPageLint,
                         ::testing::Values(LintCase{"groff", {"-ww", "-z", "-man"}},
                                           LintCase{"mandoc", {"-T", "lint"}}),
                         [](const auto& info) { return std::string(info.param.program); });

TEST(ManualPage, SectionsInOrder) {
    std::vector<std::string> headings;
    for (const std::string& line : text_lines(file_text(kManPage))) {
        if (line.starts_with(".SH ")) headings.push_back(line.substr(4));
    }
    const std::vector<std::string> expected = {
        "NAME",          "SYNOPSIS",     "DESCRIPTION", "OPTIONS", "INPUT FORMATS",
        "OUTPUT NAMES",  "EXIT STATUS",  "EXAMPLES",    "LIMITS"};
    EXPECT_EQ(headings, expected);
}

// The title line names the page, its section and the version the tool prints; the page is
// plain ASCII, whatever the table's text holds (× and − as named characters).
TEST(ManualPage, TitleLineAndEncoding) {
    const std::string page = file_text(kManPage);
    std::string title;
    for (const std::string& line : text_lines(page)) {
        if (line.starts_with(".TH ")) title = line;
    }
    std::string version = version_line();
    version.pop_back();  // its newline
    const std::vector<std::string> arguments = macro_arguments(title);
    ASSERT_EQ(arguments.size(), 5u) << title;
    EXPECT_EQ(arguments[0], "OSTREL_WIREFRAME");
    EXPECT_EQ(arguments[1], "1");
    EXPECT_EQ(arguments[3], version);
    const auto non_ascii = std::find_if(page.begin(), page.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80;
    });
    EXPECT_EQ(non_ascii, page.end()) << "at byte " << (non_ascii - page.begin());
}

// Text as mandoc renders it for a terminal, with the overstrikes of bold and underlined text
// ("x\bx", "_\bx") taken out and every run of white space made one blank.
std::string rendered_words(const std::string& rendered) {
    std::string plain;
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        if (i + 1 < rendered.size() && rendered[i + 1] == '\b') {
            ++i;  // the overstruck character goes; the one after the backspace stays
            continue;
        }
        plain += rendered[i];
    }
    std::istringstream words(plain);
    return joined({std::istream_iterator<std::string>(words), {}});
}

// Every option's description and default, rendered by mandoc, reads as the table has it.
TEST(ManualPage, RendersEveryDescription) {
    const std::string mandoc = find_program("mandoc");
    if (mandoc.empty()) GTEST_SKIP() << "mandoc is not installed";
    ProcessOptions options;
    options.args = {"-T", "utf8", "-O", "width=1000", kManPage};
    const ProcessResult result = run_process(mandoc, options);
    ASSERT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    const std::string page = rendered_words(result.out);
    for (const OptionSpec& option : option_table()) {
        std::string expected = rendered_words(option.description);
        if (option.default_help != nullptr) {
            std::string value = option.default_help;  // "[default: 1]"
            expected += " D" + value.substr(2, value.size() - 3) + ".";
        }
        EXPECT_NE(page.find(expected), std::string::npos) << option.word << ": " << expected;
    }
}

}  // namespace
}  // namespace ostrel::test
