// Zone sampling on Linux: a POSIX timer on the thread's CPU clock, SIGPROF.
#include "window/frame_profile.h"

#include "window/zone_sampler.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <unistd.h>

// glibc before 2.37 names the thread of SIGEV_THREAD_ID only by its union member.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {

struct Sampler {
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
    zone_detail::sampleCounts[zone].fetch_add(periods, std::memory_order_relaxed);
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

bool zone_detail::startSampler(int hz, std::string& error) {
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
    return true;
}

void zone_detail::stopSampler() {
    timer_delete(sampler.timer);
    restoreAction();
}

