// Messages on standard error in the C library's perror form.
#pragma once

namespace ostrel {

// Prints "<prefix>: <system message for errnum>\n" on standard error, as perror does.
void report_system_error(const char* prefix, int errnum);

}  // namespace ostrel
