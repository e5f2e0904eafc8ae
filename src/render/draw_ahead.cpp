// Drawing ahead: one worker thread, two band buffers handed back and forth under one mutex.
#include "render/draw_ahead.h"

#include <system_error>
#include <utility>

namespace ostrel {

DrawAhead::DrawAhead(WireframeRenderer renderer, Lookahead lookahead)
    : renderer_(std::move(renderer)),
      stride_(static_cast<std::size_t>(renderer_.output_width()) * kBytesPerPixel) {
    for (Slot& slot : slots_) {
        slot.rows.resize(stride_ * static_cast<std::size_t>(renderer_.output_rows_per_band()));
    }
    if (lookahead != Lookahead::kWorkerThread) return;
    try {
        worker_ = std::thread(&DrawAhead::work, this);
    } catch (const std::system_error&) {
        // No thread to be had: every band is rendered on demand instead.
    }
}

DrawAhead::~DrawAhead() {
    if (!worker_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

// The worker: renders band after band into the two slots in turn, each once the caller has
// finished with what it held.
void DrawAhead::work() {
    for (int band = 0; band < renderer_.band_count(); ++band) {
        Slot& slot = slots_[band % 2];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || !slot.ready; });
            if (stop_) return;
        }
        const int count = renderer_.render_band(slot.rows.data());
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slot.count = count;
            slot.ready = true;
        }
        changed_.notify_all();
    }
}

// Hands the slot just consumed back to the worker and waits for the next band's.
void DrawAhead::take_next_band() {
    const int next = next_band_++ % 2;
    if (!worker_.joinable()) {
        slots_[next].count = renderer_.render_band(slots_[next].rows.data());
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        if (current_ >= 0) slots_[current_].ready = false;
        changed_.notify_all();
        changed_.wait(lock, [&] { return slots_[next].ready; });
    }
    current_ = next;
    row_in_slot_ = 0;
}

const std::uint8_t* DrawAhead::next_row() {
    if (current_ < 0 || row_in_slot_ == slots_[current_].count) take_next_band();
    return slots_[current_].rows.data() + stride_ * static_cast<std::size_t>(row_in_slot_++);
}

}  // namespace ostrel
