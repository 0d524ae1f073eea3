#include "window/frame_profile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <unistd.h>

// glibc before 2.37 names the thread of SIGEV_THREAD_ID only by its union member.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace zone_detail {
constinit thread_local volatile std::sig_atomic_t currentZone =
    static_cast<std::sig_atomic_t>(ProfileZone::Script);
} // namespace zone_detail

namespace {

// Lock-free atomics are safe to touch from a signal handler.
std::atomic<int64_t> sampleCounts[kProfileZoneCount];
static_assert(std::atomic<int64_t>::is_always_lock_free);

struct Sampler {
    std::atomic<bool> active{false};
    timer_t timer{};
    struct sigaction previous {};
};
Sampler sampler;

// Runs on the sampled thread itself, so it reads that thread's zone. A signal that
// stands for several timer periods (the kernel checks at its tick) counts them all.
void onSample(int, siginfo_t* info, void*) {
    const int zone = zone_detail::currentZone;
    if (zone < 0 || zone >= kProfileZoneCount) return;
    const int64_t periods = 1 + (info != nullptr && info->si_overrun > 0 ? info->si_overrun : 0);
    sampleCounts[zone].fetch_add(periods, std::memory_order_relaxed);
}

bool hasOwnHandler(const struct sigaction& action) {
    if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// Drops a SIGPROF still pending (ignoring a signal discards it), then puts back the
// action that was there before sampling.
void restoreAction() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPROF, &ignore, nullptr);
    sigaction(SIGPROF, &sampler.previous, nullptr);
}

} // namespace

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

bool startZoneSampling(int hz, std::string& error) {
    if (sampler.active.load()) {
        error = "zone sampling already runs";
        return false;
    }
    if (hz < 1 || hz > 100000) {
        error = "a sampling rate of " + std::to_string(hz) + " Hz is not in 1..100000";
        return false;
    }
    if (sigaction(SIGPROF, nullptr, &sampler.previous) != 0 || hasOwnHandler(sampler.previous)) {
        error = "SIGPROF already has a handler (another profiler?); zone sampling needs it";
        return false;
    }
    struct sigaction action {};
    action.sa_sigaction = onSample;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0) {
        error = std::string("cannot install the SIGPROF handler: ") + std::strerror(errno);
        return false;
    }

    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event.sigev_notify_thread_id = gettid();
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &sampler.timer) != 0) {
        error =
            std::string("cannot create a timer on the thread's CPU clock: ") + std::strerror(errno);
        restoreAction();
        return false;
    }
    const long periodNs = 1000000000L / hz;
    itimerspec period{};
    period.it_interval.tv_sec = periodNs / 1000000000L;
    period.it_interval.tv_nsec = periodNs % 1000000000L;
    period.it_value = period.it_interval;
    if (timer_settime(sampler.timer, 0, &period, nullptr) != 0) {
        error = std::string("cannot start the sampling timer: ") + std::strerror(errno);
        timer_delete(sampler.timer);
        restoreAction();
        return false;
    }
    sampler.active.store(true);
    return true;
}

void stopZoneSampling() {
    if (!sampler.active.load()) return;
    timer_delete(sampler.timer);
    restoreAction();
    sampler.active.store(false);
}

bool zoneSamplingActive() { return sampler.active.load(); }

ZoneSamples zoneSamples() {
    ZoneSamples samples;
    for (int i = 0; i < kProfileZoneCount; ++i)
        samples.counts[i] = sampleCounts[i].load(std::memory_order_relaxed);
    return samples;
}

void resetZoneSamples() {
    for (auto& count : sampleCounts) count.store(0, std::memory_order_relaxed);
}
