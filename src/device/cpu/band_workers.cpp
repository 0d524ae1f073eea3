/*
 * Draws batches band by band on worker threads and on the submitting thread. start fills the next
 * of kQueued ring slots under the mutex and calls advance, which opens batches in order by storing
 * the opened batch's untaken bands in one atomic word; threads claim bands from that word without
 * the lock. A per-band counter of the last generation drawn holds each band behind the same band
 * of the batch before. Whoever takes or finishes the last band of a batch calls advance again,
 * which counts finished batches and opens the next.
 */
#include "device/cpu/band_workers.h"

#include "device/cpu/word_wait.h"

#include <algorithm>

namespace raster {

namespace {

// first and end get 24 bits each in the word, and the top 16 bits hold the generation.
constexpr uint64_t kBandMask = (uint64_t(1) << 24) - 1;
// The word holds 16 bits of the generation; the queue's slots must repeat within them.
static_assert(65536 % BandWorkers::kQueued == 0);

uint64_t generationOf(uint64_t word) { return word >> 48; }
uint32_t firstOf(uint64_t word) { return uint32_t(word >> 24 & kBandMask); }
uint32_t endOf(uint64_t word) { return uint32_t(word & kBandMask); }
// Only the low 16 bits of the generation are kept: generation 65537 is stored as 1, which still
// picks the same queue slot.
uint64_t bandsWord(uint64_t generation, uint64_t first, uint64_t end) {
    return (generation & 0xFFFF) << 48 | first << 24 | end;
}

// True when `later` samples what `earlier` draws into, or draws into what it samples.
bool dependsOn(const Batch& later, const Batch& earlier) {
    for (const void* p : later.readTextures)
        if (earlier.writes(p)) return true;
    for (const void* p : later.writtenTargets)
        if (earlier.reads(p)) return true;
    return false;
}

} // namespace

BandWorkers::BandWorkers(int count) {
    // With 8 hardware threads this starts 7 workers; a reported 0 still gives 1.
    if (count < 1) count = std::max(1, int(std::thread::hardware_concurrency()) - 1);
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

bool BandWorkers::anyUntaken() const {
    const uint64_t word = untaken_.load(std::memory_order_relaxed);
    return firstOf(word) < endOf(word);
}

void BandWorkers::advance() {
    // Batches count as finished in order; one without bands once those before it are.
    auto countFinished = [&] {
        while (finished_ < opened_ &&
               slot(finished_ + 1).unfinished.load(std::memory_order_acquire) == 0)
            ++finished_;
    };
    countFinished();
    // Only one batch's bands can sit in untaken_ at a time, so the next batch is opened only once
    // all of the current one's bands are taken.
    while (opened_ < handed_ && !anyUntaken()) {
        const Queued& next = slot(opened_ + 1);
        // For example, with handed 2, opened 1, finished 0 and batch 2 marked afterAll, batch 2
        // stays closed until batch 1 is counted finished.
        if (next.afterAll && finished_ < opened_) break;
        ++opened_;
        // A batch with no bands publishes nothing; countFinished counts it once those before it
        // are finished, since its unfinished is 0.
        if (next.bands > 0) {
            untaken_.store(bandsWord(opened_, 0, uint64_t(next.bands)), std::memory_order_release);
            wake_.notify_all();
        }
        countFinished();
    }
    changed_.notify_all();
}

template <typename Done>
void BandWorkers::helpUntil(std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) {
        Queued* batch;
        int band;
        // The mutex is dropped while drawing so that takeBand and drawTaken can lock it to call
        // advance.
        lock.unlock();
        const bool took = takeBand(false, batch, band);
        if (took) drawTaken(*batch, band);
        lock.lock();
        if (!took) changed_.wait(lock, [&] { return done() || anyUntaken(); });
    }
}

void BandWorkers::start(const Batch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    helpUntil(lock, [&] { return handed_ - finished_ < uint64_t(kQueued); });
    // A negative count becomes 0, and counts past 24 bits are capped to fit the word.
    const int bands = int(std::min<uint64_t>(uint64_t(std::max(batch.bandCount, 0)), kBandMask));
    if (bands > bandCapacity_) {
        // Grown with nothing in flight, so no thread reads the table meanwhile.
        helpUntil(lock, [&] { return finished_ == handed_; });
        const int capacity = std::max(bands, 2 * bandCapacity_);
        auto grown = std::make_unique<std::atomic<uint64_t>[]>(size_t(capacity));
        for (int i = 0; i < capacity; ++i)
            grown[size_t(i)].store(i < bandCapacity_ ? bandDone_[size_t(i)].load() : 0);
        bandDone_ = std::move(grown);
        bandCapacity_ = capacity;
    }
    Queued& q = slot(handed_ + 1);
    const Queued& before = slot(handed_);
    const bool beforeLive = finished_ < handed_;
    q.batch = &batch;
    q.generation = handed_ + 1;
    q.bands = bands;
    q.bandsBefore = beforeLive ? before.bands : 0;
    // The dependency is checked only when the batch before is still unfinished; otherwise there is
    // nothing to wait for.
    q.afterAll = beforeLive && dependsOn(batch, *before.batch);
    q.unfinished.store(bands, std::memory_order_relaxed);
    ++handed_;
    advance();
}

bool BandWorkers::takeBand(bool fromTop, Queued*& batch, int& band) {
    uint64_t word = untaken_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t first = firstOf(word), end = endOf(word);
        if (first >= end) return false;
        const uint64_t rest = fromTop ? bandsWord(generationOf(word), first + 1, end)
                                      : bandsWord(generationOf(word), first, end - 1);
        // On a failed exchange, word holds the current value and the loop retries.
        if (untaken_.compare_exchange_weak(word, rest, std::memory_order_acquire,
                                           std::memory_order_acquire)) {
            batch = &slot(generationOf(word));
            band = int(fromTop ? first : end - 1);
            if (first + 1 == end) {
                // The last band taken: the next batch may be opened.
                std::lock_guard<std::mutex> lock(mutex_);
                advance();
            }
            return true;
        }
    }
}

void BandWorkers::drawTaken(Queued& batch, int band) {
    std::atomic<uint64_t>& done = bandDone_[size_t(band)];
    // For example, a batch of generation 5 waits on this band's counter until the batch of
    // generation 4 stores 4 after drawing it.
    if (band < batch.bandsBefore) {
        // The batch before may still be drawing this band on another thread.
        for (uint64_t seen = done.load(std::memory_order_acquire); seen + 1 < batch.generation;
             seen = done.load(std::memory_order_acquire))
            waitWhileEqual(done, seen);
    }
    drawBand(*batch.batch, band);
    done.store(batch.generation, std::memory_order_release);
    wakeWordWaiters(done);
    // The thread that draws the last band runs advance, so that the batch can be counted finished.
    if (batch.unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        advance();
    }
}

void BandWorkers::drawBands(bool fromTop) {
    Queued* batch;
    int band;
    while (takeBand(fromTop, batch, band)) drawTaken(*batch, band);
}

void BandWorkers::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    helpUntil(lock, [&] { return finished_ == handed_; });
}

int BandWorkers::queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(handed_ - finished_);
}

void BandWorkers::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Workers sleep until bands are published or the destructor sets stop_, and stop_
            // takes precedence over leftover bands.
            wake_.wait(lock, [&] { return stop_ || anyUntaken(); });
            if (stop_) return;
        }
        drawBands(true);
    }
}

} // namespace raster
