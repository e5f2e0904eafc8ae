// Temporary files tracked for a signal's cleanup: a table of slots, sized once at start-up for
// the most files a run writes at once, claimed, filled and published with atomics, so that a
// signal handler can read it at any moment.
#include "platform/tracked_files.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace ostrel {
namespace {

// A slot is claimed (state 1), filled, and published (state 2) before its file is created; the
// handler reads only published slots.
constexpr std::size_t kTrackedNameBytes = 4096;
struct TrackedFile {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 tracked
    int folder = -1;
    char name[kTrackedNameBytes];
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<TrackedFile*>::is_always_lock_free);

// Set when the process ends by a signal; creating counts the threads between their check of it
// and the creation of their file.
std::atomic<bool> ending{false};
std::atomic<int> creating{0};
static_assert(std::atomic<bool>::is_always_lock_free);

TrackedFile first_slot;
std::atomic<TrackedFile*> slots{&first_slot};
std::atomic<std::size_t> slot_count{1};

}  // namespace

void reserve_temporary_file_tracking(std::size_t count) {
    if (count <= slot_count.load()) return;
    // Made once, before any thread runs, and kept for the life of the process: a handler may
    // read it at any moment.
    auto* table = new (std::nothrow) TrackedFile[count];
    if (table == nullptr) return;
    slots.store(table);
    slot_count.store(count);
}

bool begin_tracked_creation() {
    creating.fetch_add(1);
    return !ending.load();
}

void end_tracked_creation() { creating.fetch_sub(1); }

void for_each_tracked_file(void (*remove)(int folder, const char* name)) {
    // A thread that checked before this store is waited for, and its file is tracked before it
    // is created, so it is found below; one that checks after it creates nothing. The wait is
    // bounded, in case a thread was stopped inside (it is a few system calls long).
    ending.store(true);
    for (long turn = 0; creating.load() != 0 && turn < 2000000; ++turn) {
        std::this_thread::yield();
    }
    TrackedFile* table = slots.load(std::memory_order_acquire);
    const std::size_t count = slot_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].state.load(std::memory_order_acquire) == 2) {
            remove(table[i].folder, table[i].name);
        }
    }
}

int track_file(int folder, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length >= kTrackedNameBytes) return -1;
    TrackedFile* table = slots.load(std::memory_order_acquire);
    const std::size_t count = slot_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
        int expected = 0;
        if (!table[i].state.compare_exchange_strong(expected, 1)) continue;
        table[i].folder = folder;
        std::memcpy(table[i].name, name, length + 1);
        table[i].state.store(2, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void untrack_file(int handle) {
    if (handle < 0) return;
    TrackedFile* table = slots.load(std::memory_order_acquire);
    table[handle].state.store(0, std::memory_order_release);
}

}  // namespace ostrel
