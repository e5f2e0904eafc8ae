// perror-style messages with an explicit error number.
#include "convert/report.h"

#include <cstdio>
#include <cstring>

namespace ostrel {

void report_system_error(const char* prefix, int errnum) {
    std::fprintf(stderr, "%s: %s\n", prefix, std::strerror(errnum));
}

}  // namespace ostrel
