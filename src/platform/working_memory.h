// Vectors for the large working arrays of one computation, in memory from
// allocate_working_memory (platform.h): large pages where the system has them.
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace ostrel {

template <typename T>
class WorkingMemoryAllocator {
public:
    using value_type = T;

    WorkingMemoryAllocator() = default;
    template <typename U>
    WorkingMemoryAllocator(const WorkingMemoryAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(allocate_working_memory(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { free_working_memory(block, n * sizeof(T)); }

    template <typename U>
    bool operator==(const WorkingMemoryAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using WorkingVector = std::vector<T, WorkingMemoryAllocator<T>>;

}  // namespace ostrel
