// Report and failure lines, with standard output's failures noticed as they happen.
#include "cli/console.h"

#include <cstdio>

namespace ostrel {

void Console::report(const std::string& line) {
    if (stdout_failed_) return;  // said once; nothing more will get through
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fflush(stdout) != 0) {
        stdout_failed(SystemError::last());
    }
}

void Console::failure(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Console::check_failure(const std::string& line) {
    check_failed_ = true;
    failure(line);
}

void Console::check_stdout() {
    if (stdout_failed_) return;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) stdout_failed(SystemError::last());
}

void Console::stdout_failed(const SystemError& error) {
    stdout_failed_ = true;
    std::fprintf(stderr, "standard output: %s\n", error.message().c_str());
}

}  // namespace ostrel
