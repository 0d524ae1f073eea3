// Where the main thread spends its CPU time, by zone, measured by sampling.
//
// Code marks its zone with a ZoneScope: a load and two stores of a thread-local value,
// cheap enough for every clipped triangle. While sampling runs, a POSIX timer on the calling
// thread's CPU clock sends that thread SIGPROF; the handler adds the samples to the zone
// the thread is in at that moment. Nothing else happens per sample and nothing is read
// per triangle, so sampling barely disturbs what it measures.
//
// The kernel checks CPU-clock timers at its scheduler tick (often 250 Hz), so a signal may
// stand for several periods of the timer; the handler counts each of them (its overrun),
// so a zone's count is its CPU time in periods of 1/hz, with the tick's granularity.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

enum class ProfileZone : int {
    Script,            // outside every scope: the timeline, pictures, texts, the loop
    TransformLighting, // the render pass's geometry: motions, transforms, lighting,
                       // projection and rejecting polygons
    Clipping,          // the screen clippers and the cut at the near plane
    Submission,        // inside a call to the graphics device (ProfilingDevice)
    DeviceWait,        // waiting for the device: present and finish (ProfilingDevice)
    Count
};

constexpr int kProfileZoneCount = static_cast<int>(ProfileZone::Count);

const char* profileZoneName(ProfileZone zone);

namespace zone_detail {
// The zone of this thread. constinit: no access goes through an init wrapper; local-exec:
// demo_core goes into programs, never into a shared library, so each access is a single
// instruction relative to the thread pointer.
extern constinit thread_local volatile std::sig_atomic_t currentZone
    __attribute__((tls_model("local-exec")));
} // namespace zone_detail

inline ProfileZone currentProfileZone() {
    return static_cast<ProfileZone>(zone_detail::currentZone);
}

// Puts this thread into `zone` until the end of the scope, then back into the zone it
// was in. Scopes nest.
class ZoneScope {
public:
    explicit ZoneScope(ProfileZone zone) : previous_(zone_detail::currentZone) {
        zone_detail::currentZone = static_cast<std::sig_atomic_t>(zone);
    }
    ~ZoneScope() { zone_detail::currentZone = previous_; }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::sig_atomic_t previous_;
};

// Samples per zone: each one stands for one period of the sampling timer of CPU time.
struct ZoneSamples {
    int64_t counts[kProfileZoneCount] = {};

    int64_t operator[](ProfileZone zone) const { return counts[static_cast<int>(zone)]; }
    int64_t total() const;
};

// Starts sampling the calling thread at `hz` samples per second of its CPU time. False
// with `error` set when sampling already runs, hz is not in 1..100000, SIGPROF already
// has a handler (another profiler), or the timer cannot be made. Counts are not reset.
bool startZoneSampling(int hz, std::string& error);
// Stops the timer and puts back SIGPROF's previous action; a signal still pending is
// dropped. Does nothing when sampling does not run. Call it from any thread.
void stopZoneSampling();
bool zoneSamplingActive();
// The counts since the last reset (they stay readable after stopping).
ZoneSamples zoneSamples();
void resetZoneSamples();
