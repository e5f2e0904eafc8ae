// Summaries of a child process's result for assertion messages, on every platform.
#include "support/process.h"

namespace ostrel::test {

std::string describe(const ProcessResult& result) {
    std::string text = result.exited ? "exit status " + std::to_string(result.exit_status)
                                     : "killed by signal " + std::to_string(result.signal_number);
    text += "\n--- stdout (" + std::to_string(result.out.size()) + " bytes)\n";
    // PNG bytes on stdout would only clutter the message.
    text += result.out.size() > 2000 ? result.out.substr(0, 200) + "..." : result.out;
    text += "\n--- stderr\n" + result.err;
    return text;
}

}  // namespace ostrel::test
