// The band renderer driven from a worker thread that draws the next band while the caller
// encodes the current one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "write/row_source.h"
#include "render/band_renderer.h"

namespace ostrel {

// Whether the next band is drawn on a worker thread while the current one is consumed.
enum class Lookahead {
    kOnDemand,      // each band is drawn, on the caller's thread, when its first row is asked for
    kWorkerThread,  // a worker draws one band ahead; falls back to on demand without a thread
};

// The rendered image as rows for the PNG writer. Owns the renderer it drives. With
// Lookahead::kWorkerThread a worker renders the next band into one of two band buffers while
// the caller reads the other, so that drawing overlaps the PNG encoding. Either way the rows
// are the same.
class DrawAhead final : public RowSource {
public:
    // Allocates the band buffers (may throw std::bad_alloc) and starts the worker.
    DrawAhead(WireframeRenderer renderer, Lookahead lookahead);
    // Stops the worker, even mid-image (after a failed write), and waits for it.
    ~DrawAhead() override;
    DrawAhead(const DrawAhead&) = delete;
    DrawAhead& operator=(const DrawAhead&) = delete;

    // The next row: output width × 4 bytes, valid until the next call. Called at most output
    // height times.
    const std::uint8_t* next_row() override;

    // The renderer, for its figures once every row has been read (the worker is done then).
    const WireframeRenderer& renderer() const { return renderer_; }

private:
    struct Slot {
        std::vector<std::uint8_t> rows;
        int count = 0;
        bool ready = false;  // rendered and not yet consumed
    };

    void work();
    void take_next_band();

    WireframeRenderer renderer_;
    std::size_t stride_;
    Slot slots_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    int next_band_ = 0;  // the next band the caller will consume
    int current_ = -1;   // the slot being consumed
    int row_in_slot_ = 0;
    // Last, so that it starts after everything it reads is built, and is joined (by the
    // destructor) before any of it is destroyed.
    std::thread worker_;
};

}  // namespace ostrel
