/*
 * Holds the state the platform samplers share: the thread's current zone, which ZoneScope writes
 * and the sampler reads, and the per-zone counters the sampler adds to. Start and stop go through
 * samplerRuns, so a second start is refused and a stop without a start does nothing; a failing
 * platform start leaves the flag false.
 */
#include "window/frame_profile.h"

#include "window/zone_sampler.h"

namespace zone_detail {
// Each thread starts in Script, the zone outside every scope.
constinit thread_local volatile std::sig_atomic_t currentZone =
    static_cast<std::sig_atomic_t>(ProfileZone::Script);
// Lock-free atomics are safe to touch from a signal handler.
std::atomic<int64_t> sampleCounts[kProfileZoneCount];
static_assert(std::atomic<int64_t>::is_always_lock_free);
} // namespace zone_detail

using zone_detail::sampleCounts;

namespace {
std::atomic<bool> samplerRuns{false};
} // namespace

bool startZoneSampling(int hz, std::string& error) {
    if (samplerRuns.load()) {
        error = "zone sampling already runs";
        return false;
    }
    if (hz < 1 || hz > 100000) {
        error = "a sampling rate of " + std::to_string(hz) + " Hz is not in 1..100000";
        return false;
    }
    if (!zone_detail::startSampler(hz, error)) return false;
    samplerRuns.store(true);
    return true;
}

void stopZoneSampling() {
    if (!samplerRuns.load()) return;
    zone_detail::stopSampler();
    samplerRuns.store(false);
}

bool zoneSamplingActive() { return samplerRuns.load(); }

const char* profileZoneName(ProfileZone zone) {
    switch (zone) {
    case ProfileZone::Script: return "script";
    case ProfileZone::TransformLighting: return "transform_lighting";
    case ProfileZone::Clipping: return "clipping";
    case ProfileZone::Submission: return "submission";
    case ProfileZone::DeviceWait: return "device_wait";
    default: return "unknown";
    }
}

int64_t ZoneSamples::total() const {
    int64_t sum = 0;
    for (int64_t count : counts) sum += count;
    return sum;
}

// Each counter is read on its own, so while sampling runs the copy need not describe one single
// instant across all zones.
ZoneSamples zoneSamples() {
    ZoneSamples samples;
    for (int i = 0; i < kProfileZoneCount; ++i)
        samples.counts[i] = sampleCounts[i].load(std::memory_order_relaxed);
    return samples;
}

void resetZoneSamples() {
    for (auto& count : sampleCounts) count.store(0, std::memory_order_relaxed);
}
