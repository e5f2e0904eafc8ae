// Where the lines that one conversion prints go.
#pragma once

#include <string>

namespace ostrel {

// The conversion decides what it says; this decides where it goes. Lines end with '\n'.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A report line, for standard output.
    virtual void report(const std::string& line) = 0;
    // A failure, for standard error.
    virtual void failure(const std::string& line) = 0;
    // Anything else for standard error: a note that is no failure, or what must not mix with
    // images on standard output.
    virtual void note(const std::string& line) { failure(line); }
    // A failure because memory ran out: one that may not recur when less runs beside it.
    virtual void memory_failure(const std::string& line) { failure(line); }
    // An image that broke a -check rule, for standard error: no failure of the conversion, but
    // the run's exit status says it.
    virtual void check_failure(const std::string& line) { failure(line); }
};

}  // namespace ostrel
