// Private to frame_profile*.cpp: the counts the sampler of each system adds to.
#pragma once

#include "window/frame_profile.h"

#include <atomic>
#include <cstdint>

namespace zone_detail {
extern std::atomic<int64_t> sampleCounts[kProfileZoneCount];
} // namespace zone_detail
