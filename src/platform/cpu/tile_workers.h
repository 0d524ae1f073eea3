// The CPU device's drawing threads: worker threads started once with the device, and the
// submitting thread itself while it waits. The submitting thread hands the workers one
// batch at a time and goes on filling the next; when it must wait for a batch, it draws
// the bands no worker has taken yet. Each band of a batch is drawn by exactly one thread.
//
// The submitting thread helps because the system's scheduler may leave a freshly woken
// worker queued behind a busy thread for milliseconds while a processor idles; a waiting
// caller that draws keeps every processor it holds busy.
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
    // count < 1 starts one worker per processor but one (at least one), the submitting
    // thread counting as the last.
    explicit TileWorkers(int count = 0);
    ~TileWorkers();
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    // Starts drawing `batch`; the batch handed before must be done (see wait).
    void start(const Batch& batch);
    // Draws what is left of the batch handed last and returns when it is completely drawn.
    void wait();
    // True when no batch is being drawn.
    bool idle();
    // Threads that draw: the workers and the submitting thread.
    int threadCount() const { return int(threads_.size()) + 1; }

private:
    void run();
    // Takes the first or the last band no thread has taken yet; -1 when none is left.
    int takeBand(bool fromTop);
    // Draws bands of `batch` until none is left untaken. Workers take bands from the top
    // and the submitting thread from the bottom, so that from one batch to the next each
    // band tends to stay with one thread, its rows in that processor's cache.
    void drawBands(const Batch& batch, bool fromTop);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const Batch* batch_ = nullptr;
    uint64_t generation_ = 0; // batches handed so far
    uint64_t finished_ = 0;   // the last generation known to be completely drawn
    int active_ = 0;          // workers inside the current batch
    bool stop_ = false;
    std::atomic<uint64_t> untaken_{0}; // bands not yet taken: first << 32 | end
};

} // namespace raster
