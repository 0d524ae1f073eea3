#include "platform/cpu/tile_workers.h"

namespace raster {

TileWorkers::TileWorkers(int count) {
    if (count < 1) count = int(std::max(1u, std::thread::hardware_concurrency()));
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
        busy_ = int(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
}

void TileWorkers::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
}

bool TileWorkers::idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_ == 0;
}

void TileWorkers::run() {
    uint64_t seen = 0;
    for (;;) {
        const Batch* batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            batch = batch_;
        }
        for (int band = nextBand_.fetch_add(1); band < batch->bandCount;
             band = nextBand_.fetch_add(1))
            drawBand(*batch, band);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) done_.notify_all();
    }
}

} // namespace raster
