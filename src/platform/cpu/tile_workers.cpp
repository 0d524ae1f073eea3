#include "platform/cpu/tile_workers.h"

#include <algorithm>

namespace raster {

TileWorkers::TileWorkers(int count) {
    if (count < 1) count = std::max(1, int(std::thread::hardware_concurrency()) - 1);
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
}

TileWorkers::~TileWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void TileWorkers::start(const Batch& batch) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch_ = &batch;
        untaken_.store(uint64_t(uint32_t(batch.bandCount)), std::memory_order_relaxed);
        ++generation_;
    }
    wake_.notify_all();
}

int TileWorkers::takeBand(bool fromTop) {
    uint64_t range = untaken_.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t top = uint32_t(range >> 32), bottom = uint32_t(range);
        if (top >= bottom) return -1;
        const uint64_t rest = fromTop ? (uint64_t(top + 1) << 32 | bottom)
                                      : (uint64_t(top) << 32 | (bottom - 1));
        if (untaken_.compare_exchange_weak(range, rest, std::memory_order_relaxed))
            return int(fromTop ? top : bottom - 1);
    }
}

void TileWorkers::drawBands(const Batch& batch, bool fromTop) {
    for (int band = takeBand(fromTop); band >= 0; band = takeBand(fromTop)) drawBand(batch, band);
}

void TileWorkers::wait() {
    const Batch* batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_ == generation_) return;
        batch = batch_;
    }
    drawBands(*batch, false);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return active_ == 0; });
    // From here on no worker enters this batch: the caller may refill it.
    finished_ = generation_;
}

bool TileWorkers::idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ == generation_ ||
           (active_ == 0 && [](uint64_t r) { return uint32_t(r >> 32) >= uint32_t(r); }(
                                untaken_.load(std::memory_order_relaxed)));
}

void TileWorkers::run() {
    uint64_t seen = 0;
    for (;;) {
        const Batch* batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || (generation_ != seen && generation_ != finished_); });
            if (stop_) return;
            seen = generation_;
            batch = batch_;
            ++active_;
        }
        drawBands(*batch, true);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--active_ == 0) done_.notify_all();
    }
}

} // namespace raster
