// The one way a failure travels up the pipeline: what failed, why, and whether memory ran out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ostrel {

// One failure, said as one line: "<subject>: <message>", the subject's control characters
// escaped when printed. Lower layers return these; the conversion of each file prints them.
struct Failure {
    std::string subject;  // the file it concerns, as given (a path, or "standard output")
    std::string message;
    // Memory ran out: a failure that may not recur when less runs beside it.
    bool out_of_memory = false;

    static Failure system(std::string subject, const SystemError& error) {
        return {std::move(subject), error.message(), false};
    }
    static Failure memory(std::string subject) {
        return {std::move(subject), SystemError::out_of_memory().message(), true};
    }
};

// What one step reports, in order: usually one failure, sometimes a second about cleaning up.
using Failures = std::vector<Failure>;

}  // namespace ostrel
