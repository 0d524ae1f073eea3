// Zone sampling on Windows, which has no CPU-clock timer signal: a thread of its own reads
// the sampled thread's CPU time every millisecond and gives the whole periods it grew by
// to the zone that thread is in at that moment. Windows adds to a thread's CPU time at its
// clock tick (often 15.6 ms), so the counts come in steps of a tick, as on Linux.
#include "window/frame_profile.h"

#include "window/zone_sampler.h"

#include <windows.h>

#include <thread>

namespace {

struct Sampler {
    std::atomic<bool> stopping{false};
    HANDLE target = nullptr;                          // the sampled thread
    const volatile std::sig_atomic_t* zone = nullptr; // its zone
    uint64_t period = 0;                              // in 100 ns units
    std::thread thread;
};
Sampler sampler;

uint64_t cpuTime(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
    auto value = [](const FILETIME& time) {
        return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

void sample() {
    uint64_t counted = cpuTime(sampler.target);
    while (!sampler.stopping.load()) {
        Sleep(1);
        const uint64_t now = cpuTime(sampler.target);
        if (now < counted + sampler.period) continue;
        const uint64_t periods = (now - counted) / sampler.period;
        counted += periods * sampler.period;
        const int zone = *sampler.zone;
        if (zone >= 0 && zone < kProfileZoneCount)
            zone_detail::sampleCounts[zone].fetch_add(int64_t(periods), std::memory_order_relaxed);
    }
}

} // namespace

bool zone_detail::startSampler(int hz, std::string& error) {
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                         &sampler.target, THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
        error = "cannot read this thread's CPU time (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    sampler.zone = &zone_detail::currentZone;
    sampler.period = 10000000u / unsigned(hz);
    sampler.stopping.store(false);
    sampler.thread = std::thread(sample);
    return true;
}

void zone_detail::stopSampler() {
    sampler.stopping.store(true);
    sampler.thread.join();
    CloseHandle(sampler.target);
    sampler.target = nullptr;
}
