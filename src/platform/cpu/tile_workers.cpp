/*
 * Runs batches of bands on worker threads and on the submitting thread. It keeps a ring of up to
 * kQueued batches and opens one at a time. Its untaken bands sit in one atomic word that threads
 * shrink from either end by compare-and-swap. The thread that finishes the last band opens the
 * next batch under the mutex and wakes any waiters.
 */
#include "platform/cpu/tile_workers.h"

#include <algorithm>

namespace raster {

namespace {

// First and end each take 24 bits, so a batch may have up to 2^24 - 1 bands.
constexpr uint64_t kBandMask = (uint64_t(1) << 24) - 1;
// The word holds 16 bits of the generation; the queue's slots must repeat within them.
static_assert(65536 % TileWorkers::kQueued == 0);

uint64_t generationOf(uint64_t word) { return word >> 48; }
uint32_t firstOf(uint64_t word) { return uint32_t(word >> 24 & kBandMask); }
uint32_t endOf(uint64_t word) { return uint32_t(word & kBandMask); }
uint64_t bandsWord(uint64_t generation, uint64_t first, uint64_t end) {
    return generation << 48 | first << 24 | end;
}

} // namespace

TileWorkers::TileWorkers(int count) {
    // hardware_concurrency may return 0, and the floor of 1 still starts one worker.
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

bool TileWorkers::anyUntaken() const {
    const uint64_t word = untaken_.load(std::memory_order_relaxed);
    return firstOf(word) < endOf(word);
}

void TileWorkers::openNext() {
    while (finished_ < handed_) {
        const uint64_t generation = finished_ + 1;
        // The count is clamped so it fits the 24-bit end field.
        const int bands = std::clamp(queue_[generation % kQueued]->bandCount, 0, int(kBandMask));
        if (bands > 0) {
            // Stored before the release-store of untaken_, so a thread that takes a band sees the
            // count.
            unfinished_.store(bands, std::memory_order_relaxed);
            // Generations wrap at 16 bits; a word is only ever compared with the current one.
            untaken_.store(bandsWord(generation & 0xFFFF, 0, uint64_t(bands)), std::memory_order_release);
            wake_.notify_all();
            return;
        }
        ++finished_; // nothing to draw
    }
}

void TileWorkers::start(const Batch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits on the oldest batch only (`only`), helping draw it, so the slot it frees is the one
    // reused below.
    while (handed_ - finished_ >= uint64_t(kQueued)) {
        const uint64_t oldest = finished_ + 1;
        lock.unlock();
        drawBands(false, oldest);
        lock.lock();
        done_.wait(lock, [&] { return finished_ >= oldest; });
    }
    queue_[(handed_ + 1) % kQueued] = &batch;
    ++handed_;
    if (handed_ == finished_ + 1) openNext();
}

bool TileWorkers::takeBand(bool fromTop, uint64_t only, uint64_t& generation, int& band) {
    uint64_t word = untaken_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t first = firstOf(word), end = endOf(word);
        // Checking the generation keeps a caller from taking bands of a batch opened after the one
        // it waits for.
        if (first >= end || (only && generationOf(word) != (only & 0xFFFF))) return false;
        const uint64_t rest = fromTop ? bandsWord(generationOf(word), first + 1, end)
                                      : bandsWord(generationOf(word), first, end - 1);
        // On failure, word is reloaded with the current value and the loop tries again.
        if (untaken_.compare_exchange_weak(word, rest, std::memory_order_acquire,
                                           std::memory_order_acquire)) {
            generation = generationOf(word);
            band = int(fromTop ? first : end - 1);
            return true;
        }
    }
}

void TileWorkers::finishBatch() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++finished_;
    openNext();
    done_.notify_all();
}

void TileWorkers::drawBands(bool fromTop, uint64_t only) {
    uint64_t generation;
    int band;
    while (takeBand(fromTop, only, generation, band)) {
        // The slot stays this batch's until its last band is done.
        drawBand(*queue_[generation % kQueued], band);
        // fetch_sub returns the old count, so 1 means this thread drew the batch's last band.
        if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) finishBatch();
    }
}

void TileWorkers::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (finished_ < handed_) {
        lock.unlock();
        drawBands(false, 0);
        lock.lock();
        // Wakes when all are done, or when finishBatch opened the next batch so there are bands to
        // help with.
        done_.wait(lock, [&] { return finished_ == handed_ || anyUntaken(); });
    }
}

int TileWorkers::queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(handed_ - finished_);
}

void TileWorkers::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || anyUntaken(); });
            if (stop_) return;
        }
        drawBands(true, 0);
    }
}

} // namespace raster
