// /proc/self/smaps and the transparent large pages setting, read as text.
#include "support/memory_map.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace ostrel::test {

// Reads smaps as a series of blocks: a line that parses as a hexadecimal range opens a mapping,
// and the attribute lines after it belong to that mapping until the next range. If the file cannot
// be opened, the loop never runs and the default "not found" result is returned.
Mapping mapping_of(const void* address) {
    Mapping mapping;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long first = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &first, &end) == 2) {
            // The end is exclusive: in 1000-3000, address 2fff is inside and 3000 is not.
            inside = at >= first && at < end;
            if (inside) mapping = {true, false};
        } else if (inside && line.rfind("THPeligible:", 0) == 0) {
            mapping.large_pages = line.find('1') != std::string::npos;
        }
    }
    return mapping;
}

bool large_pages_offered() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    // Brackets mark the active choice: "always [madvise] never" passes, "always madvise [never]"
    // does not. An unreadable setting leaves the text empty and counts as not offered.
    return !text.empty() && text.find("[never]") == std::string::npos;
}

}  // namespace ostrel::test
