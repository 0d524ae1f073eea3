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
        nextBand_.store(0, std::memory_order_relaxed);
        ++generation_;
    }
    wake_.notify_all();
}

void TileWorkers::drawBands(const Batch& batch) {
    for (int band = nextBand_.fetch_add(1); band < batch.bandCount; band = nextBand_.fetch_add(1))
        drawBand(batch, band);
}

void TileWorkers::wait() {
    const Batch* batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_ == generation_) return;
        batch = batch_;
    }
    drawBands(*batch);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return active_ == 0; });
    // From here on no worker enters this batch: the caller may refill it.
    finished_ = generation_;
}

bool TileWorkers::idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ == generation_ ||
           (active_ == 0 && batch_ && nextBand_.load(std::memory_order_relaxed) >= batch_->bandCount);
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
        drawBands(*batch);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--active_ == 0) done_.notify_all();
    }
}

} // namespace raster
