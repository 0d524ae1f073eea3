// Counting the program's heap allocations: allocation_counter.cpp replaces the global
// operator new in every form and counts each call. It is linked into the `demo` program
// only, not into demo_core: the tests bring their own counting operator new. Code in
// demo_core that wants the count takes it as a function, so it never refers to this one.
#pragma once

#include <cstdint>

// operator new calls of every thread since the program started.
uint64_t allocationCount();
