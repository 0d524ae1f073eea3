// The CPU device's drawing threads: worker threads started once with the device, and the
// submitting thread itself while it waits. The submitting thread queues up to kQueued
// batches and goes on filling the next, so a worker that finishes one batch starts the
// next at once instead of waiting while the submitting thread transforms.
//
// Each band of a batch is drawn by exactly one thread, and a band of one batch only after
// the same band of the batch before. A batch whose draws sample what the batch before
// draws, or draw over what it samples, begins only when that one is completely drawn;
// any other may begin as soon as every band of the one before is taken, so threads do
// not wait at the end of every batch for the last band to be drawn.
//
// The submitting thread helps when it must wait, because the system's scheduler may
// leave a freshly woken worker queued behind a busy thread for milliseconds while a
// processor idles; a waiting caller that draws keeps every processor it holds busy.
#pragma once

#include "device/cpu/draw_queue.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace raster {

class BandWorkers {
public:
    // Batches handed and not yet completely drawn, at most.
    static constexpr int kQueued = 2;

    // count < 1 starts one worker per processor but one (at least one), the submitting
    // thread counting as the last.
    explicit BandWorkers(int count = 0);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Queues `batch` after the batches handed before. With kQueued already queued, first
    // helps draw until the oldest is done. So when this returns, every batch handed
    // kQueued or more calls before is completely drawn and may be refilled.
    void start(const Batch& batch);
    // Draws what is left of every batch handed and returns when all are completely drawn.
    void wait();
    // Batches handed and not yet completely drawn.
    int queued();
    // Threads that draw: the workers and the submitting thread.
    int threadCount() const { return int(threads_.size()) + 1; }

private:
    // A batch handed and not yet completely drawn.
    struct Queued {
        const Batch* batch = nullptr;
        uint64_t generation = 0; // the first batch handed is 1
        int bands = 0;
        int bandsBefore = 0;            // bands of the batch before, if it was not yet drawn
        bool afterAll = false;          // begins only when the batch before is completely drawn
        std::atomic<int> unfinished{0}; // bands not yet completely drawn
    };

    void run();
    Queued& slot(uint64_t generation) { return queue_[generation % kQueued]; }
    // Takes the first or the last untaken band of the batch being taken from; false when
    // there is none.
    bool takeBand(bool fromTop, Queued*& batch, int& band);
    // Draws a band taken, after the same band of the batch before.
    void drawTaken(Queued& batch, int band);
    // Draws bands until none is left untaken (workers). Workers take bands from the top
    // and the submitting thread from the bottom, so that from one batch to the next each
    // band tends to stay with one thread, its rows in that processor's cache.
    void drawBands(bool fromTop);
    // Draws bands from the bottom or sleeps until `done` holds (the submitting thread,
    // with the lock held).
    template <typename Done>
    void helpUntil(std::unique_lock<std::mutex>& lock, Done done);
    // With the lock held: counts batches completely drawn, and lets the next batch be
    // taken from when it may begin.
    void advance();
    bool anyUntaken() const;

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, changed_;
    Queued queue_[kQueued];
    uint64_t handed_ = 0;   // batches handed so far
    uint64_t opened_ = 0;   // batches whose bands may be taken
    uint64_t finished_ = 0; // batches completely drawn, in order
    bool stop_ = false;
    // The bands of the batch opened last not yet taken: generation << 48 | first << 24 |
    // end. The generation keeps a thread that read the word of an earlier batch from
    // taking a band of the next one by mistake.
    std::atomic<uint64_t> untaken_{0};
    // Per band: the last generation that completely drew it.
    std::unique_ptr<std::atomic<uint64_t>[]> bandDone_;
    int bandCapacity_ = 0;
};

} // namespace raster
