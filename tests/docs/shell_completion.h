// Asking bash, zsh and fish, as installed, what they complete on a command line once the
// generated completion of ostrel_wireframe is loaded.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ostrel::test {

enum class Shell { kBash, kZsh, kFish };

// The shell's name, "bash", "zsh" or "fish".
const char* shell_name(Shell shell);

// Prints the shell's name in test messages.
inline void PrintTo(Shell shell, std::ostream* out) { *out << shell_name(shell); }

// The absolute path of an executable program of this name on PATH, or "".
std::string find_program(const std::string& name);

// Why the shell cannot be asked (it, or bash-completion for bash, is not installed), or "" when
// it can.
std::string shell_missing(Shell shell);

// Loads the generated completion for ostrel_wireframe into the shell, running in folder, and
// asks it to complete each line, as typed after the prompt with the cursor at its end
// ("ostrel_wireframe -s", "ostrel_wireframe -ss "). Fills *offers with one list per line:
// the words offered, sorted, without duplicates, a folder's trailing '/' dropped. Returns false
// with *err set when the shell failed or said something unexpected.
bool complete_lines(Shell shell, const std::string& folder, const std::vector<std::string>& lines,
                    std::vector<std::vector<std::string>>* offers, std::string* err);

}  // namespace ostrel::test
