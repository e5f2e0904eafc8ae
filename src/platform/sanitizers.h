// Whether this build runs under a sanitizer that brings an allocator of its own (AddressSanitizer,
// ThreadSanitizer, MemorySanitizer): glibc's tuning and the heap's end then describe nothing,
// and only operator new's blocks are watched. Header only, for the library and the tests alike.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define OSTREL_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace ostrel {

#if defined(OSTREL_SANITIZED_ALLOCATOR)
inline constexpr bool kSanitizedAllocator = true;
#else
inline constexpr bool kSanitizedAllocator = false;
#endif

}  // namespace ostrel
