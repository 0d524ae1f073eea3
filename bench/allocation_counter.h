// Every operator new of the benchmark program is counted per thread, so that a benchmark
// can tell what the measured calls allocated on the main thread (the audio thread's own
// allocations stay out of the figure).
#pragma once

#include <cstdint>

struct AllocationCount {
    uint64_t calls = 0;
    uint64_t bytes = 0;
};

// What this thread has allocated since it started.
AllocationCount threadAllocations();
