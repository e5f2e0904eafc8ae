// The test program's own memory as Linux describes it under /proc/self and /sys: which mapping
// holds an address, and whether large pages may back it. Elsewhere nothing is found.
#pragma once

namespace ostrel::test {

struct Mapping {
    bool found = false;        // some mapping holds the address
    bool large_pages = false;  // the system may back it with large pages (THPeligible)
};

// The mapping that holds the address, from /proc/self/smaps.
Mapping mapping_of(const void* address);

// Whether transparent large pages may back what a program advises ("madvise" or "always").
bool large_pages_offered();

}  // namespace ostrel::test
