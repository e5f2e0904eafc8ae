// Running a program as a child process and capturing everything it says.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {

struct ProcessOptions {
    std::vector<std::string> args;  // after the program name
    std::string working_directory;  // empty: the caller's own
#ifndef _WIN32
    // RLIMIT_FSIZE for the child, in bytes; unset leaves the inherited limit.
    std::optional<rlim_t> file_size_limit;
    // Standard output to this file (opened for writing, e.g. /dev/full) instead of the pipe.
    std::string stdout_path;
    // Standard output into a pipe whose reader has gone: every write fails with EPIPE (or
    // raises SIGPIPE).
    bool stdout_closed = false;
    // Polled every 10 ms while the child runs; the first time it returns true, signal_number is
    // sent to the child.
    std::function<bool()> signal_when;
    int signal_number = 0;
    // Runs in the child after the working directory is set and before exec; returning false
    // aborts the child with exit status 127 (its message then goes to the child's stderr).
    std::function<bool()> before_exec;
#endif
};

struct ProcessResult {
    std::string out;        // every byte written to standard output
    std::string err;        // every byte written to standard error
    int exit_status = -1;   // valid when exited
    int signal_number = 0;  // valid when not exited; always exited on Windows
    bool exited = false;
};

// Runs program with options.args, standard input from /dev/null (NUL on Windows), and returns
// when the child has ended and both of its output pipes are drained. Both pipes are read as
// data arrives, so a child that fills one while the other is quiet never blocks. A program that
// cannot be started ends with exit status 127 and the reason on its stderr.
ProcessResult run_process(const std::string& program, const ProcessOptions& options);

// Human-readable summary for assertion messages: status and both streams.
std::string describe(const ProcessResult& result);

}  // namespace ostrel::test
