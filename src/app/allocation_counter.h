// Counting the program's heap allocations: allocation_counter.cpp replaces the global
// operator new in every form and counts each call. It is linked into the `demo` and
// `demo_bench` programs only, not into demo_core: the tests bring their own counting operator new. Code in
// demo_core that wants the count takes it as a function, so it never refers to this one.
#pragma once

#include <cstdint>

// operator new calls of every thread since the program started.
uint64_t allocationCount();
// Of those, the calls the main thread made outside the graphics device's calls (see
// frame_profile.h): the program's own, without what a driver allocates while it serves a
// call or on threads of its own.
uint64_t ownAllocationCount();

struct AllocationCount {
    uint64_t calls = 0;
    uint64_t bytes = 0;
};

// What the calling thread has allocated since it started: a benchmark of calls on one
// thread leaves the audio thread's allocations out.
AllocationCount threadAllocations();
