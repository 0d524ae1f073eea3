// The system's millisecond timer (wraps after about 49 days; take differences in
// 32-bit unsigned arithmetic).
#pragma once

#include <cstdint>

using MillisecondTimer = uint32_t (*)();

uint32_t systemMilliseconds();
