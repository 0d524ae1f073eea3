// Private to frame_profile*.cpp: the counts the sampler of each system adds to, and the
// sampler each system gives (frame_profile.cpp checks the rate and whether one runs).
#pragma once

#include "window/frame_profile.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zone_detail {
extern std::atomic<int64_t> sampleCounts[kProfileZoneCount];

// Starts sampling the calling thread `hz` times a second of its CPU time (hz in
// 1..100000, no sampler running); false with `error` saying why, nothing left running.
bool startSampler(int hz, std::string& error);
void stopSampler();
} // namespace zone_detail
