// The tool's two text streams: report lines on standard output, failures on standard error.
#pragma once

#include <string>

#include "convert/message_sink.h"
#include "platform/platform.h"

namespace ostrel {

// Writes each line at once: standard output is flushed after every report line, so that a
// report line is never lost unnoticed. When standard output cannot take a line (a full disk, a
// reader that went away), that is said once on standard error, "standard output: <reason>",
// and failed() turns true; the run goes on.
class Console final : public MessageSink {
public:
    void report(const std::string& line) override;
    void failure(const std::string& line) override;
    void check_failure(const std::string& line) override;

    // Checks that what went to standard output so far (help, notices) was written.
    void check_stdout();

    bool failed() const { return stdout_failed_; }
    // Whether any image broke a -check rule.
    bool check_failed() const { return check_failed_; }

private:
    void stdout_failed(const SystemError& error);

    bool stdout_failed_ = false;
    bool check_failed_ = false;
};

}  // namespace ostrel
