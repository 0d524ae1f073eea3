// The CPU device's drawing threads: worker threads started once with the device, and the
// submitting thread itself while it waits. The submitting thread queues up to kQueued
// batches and goes on filling the next, so a worker that finishes one batch starts the
// next at once instead of waiting while the submitting thread transforms. Batches are
// drawn one after another, each completely before the next begins (a batch may sample
// what the one before drew); each band of a batch is drawn by exactly one thread.
//
// The submitting thread helps when it must wait, because the system's scheduler may
// leave a freshly woken worker queued behind a busy thread for milliseconds while a
// processor idles; a waiting caller that draws keeps every processor it holds busy.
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
    // Batches handed and not yet completely drawn, at most.
    static constexpr int kQueued = 2;

    // count < 1 starts one worker per processor but one (at least one), the submitting
    // thread counting as the last.
    explicit TileWorkers(int count = 0);
    ~TileWorkers();
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    // Queues `batch` after the batches handed before. With kQueued already queued, first
    // helps draw the oldest until it is done. So when this returns, every batch handed
    // kQueued or more calls before is completely drawn and may be refilled.
    void start(const Batch& batch);
    // Draws what is left of every batch handed and returns when all are completely drawn.
    void wait();
    // Batches handed and not yet completely drawn.
    int queued();
    // Threads that draw: the workers and the submitting thread.
    int threadCount() const { return int(threads_.size()) + 1; }

private:
    void run();
    // Takes the first or the last untaken band of the batch being drawn, if that batch is
    // `only` (0: any); false when there is none.
    bool takeBand(bool fromTop, uint64_t only, uint64_t& generation, int& band);
    // Draws untaken bands (of batch `only` alone, unless 0) until none is left. Workers
    // take bands from the top and the submitting thread from the bottom, so that from one
    // batch to the next each band tends to stay with one thread, its rows in that
    // processor's cache.
    void drawBands(bool fromTop, uint64_t only);
    // Called by the thread that drew the last band of the batch being drawn.
    void finishBatch();
    // Makes the oldest queued batch the one being drawn (with the lock held).
    void openNext();
    bool anyUntaken() const;

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const Batch* queue_[kQueued] = {}; // by generation % kQueued
    uint64_t handed_ = 0;   // batches handed so far; the first is generation 1
    uint64_t finished_ = 0; // generations completely drawn, in order
    bool stop_ = false;
    // The bands of the batch being drawn not yet taken: generation << 48 | first << 24 |
    // end. The generation keeps a thread that read the word of a finished batch from
    // taking a band of the next one by mistake.
    std::atomic<uint64_t> untaken_{0};
    std::atomic<int> unfinished_{0}; // its bands not yet completely drawn
};

} // namespace raster
