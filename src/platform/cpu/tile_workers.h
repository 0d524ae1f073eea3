// The CPU device's worker threads, started once with the device. The submitting thread
// hands them one batch at a time and goes on filling the next; each band of a batch is
// taken by exactly one worker.
#pragma once

#include "platform/cpu/draw_queue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace raster {

class TileWorkers {
public:
    // count < 1 takes one thread per processor.
    explicit TileWorkers(int count = 0);
    ~TileWorkers();
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    // Starts drawing `batch`; the batch handed before must be done (see wait).
    void start(const Batch& batch);
    // Returns when the batch handed last is completely drawn.
    void wait();
    // True when no batch is being drawn.
    bool idle();
    int threadCount() const { return int(threads_.size()); }

private:
    void run();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const Batch* batch_ = nullptr;
    uint64_t generation_ = 0;
    int busy_ = 0;
    bool stop_ = false;
    std::atomic<int> nextBand_{0};
};

} // namespace raster
