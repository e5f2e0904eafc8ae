// Temporary files tracked for a signal's cleanup: a fixed table of slots claimed, filled and
// published with atomics, so that a signal handler can read it at any moment.
#include "platform/tracked_files.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace ostrel {
namespace {

// A slot is claimed (state 1), filled, and published (state 2) before its file is created; the
// handler reads only published slots.
constexpr int kTrackedSlots = 64;
constexpr std::size_t kTrackedPathBytes = 4096;
struct TrackedFile {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 tracked
    char path[kTrackedPathBytes];
};
TrackedFile tracked_files[kTrackedSlots];
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void for_each_tracked_file(void (*remove)(const char* path)) {
    for (TrackedFile& file : tracked_files) {
        if (file.state.load(std::memory_order_acquire) == 2) remove(file.path);
    }
}

int track_temporary_file(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= kTrackedPathBytes) return -1;
    for (int i = 0; i < kTrackedSlots; ++i) {
        int expected = 0;
        if (!tracked_files[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(tracked_files[i].path, path, length + 1);
        tracked_files[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void untrack_temporary_file(int handle) {
    if (handle >= 0 && handle < kTrackedSlots) {
        tracked_files[handle].state.store(0, std::memory_order_release);
    }
}

}  // namespace ostrel
